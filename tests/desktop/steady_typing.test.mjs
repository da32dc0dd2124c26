// A writer who types steadily, never pausing long enough for the autosave's wait after the last
// change, still has the text on disk: the desktop program killed mid-sentence keeps everything but
// the last seconds.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  alive, bookScreens, descendants, newSession, programSuite, sleep, stopProcesses, storedChapterText, waitFor,
} from './desktop.mjs';

// A key every 175 ms (a steady typist: 150 to 200 ms) for about 20 s.
const KEY_GAP_MS = 175;
const TYPING_MS = 20000;
// What a kill may take: the last seconds of typing, never more.
const MAY_LOSE_MS = 3000;

describe('steady typing in the desktop program', () => {
  const program = programSuite({ session: false });

  test('killed 0.1 s after the last key, everything typed more than 3 s before is on disk', async () => {
    const title = 'Steady';
    const session = await newSession(program.driver);
    const ui = bookScreens(session);
    const manuscript = await ui.writeInNewBook(title);

    const sentence = 'The tide came in over the flats while she wrote. ';
    const text = sentence.repeat(Math.ceil(TYPING_MS / KEY_GAP_MS / sentence.length)).slice(0, TYPING_MS / KEY_GAP_MS);
    // When each key had been taken by the page: the call that sends it returns after that.
    const typedAt = [];
    const start = Date.now();
    for (let i = 0; i < text.length; i++) {
      await sleep(start + i * KEY_GAP_MS - Date.now());
      await ui.type(manuscript, text[i]);
      typedAt.push(Date.now());
    }
    await sleep(100);

    const pid = program.driver.program();
    const below = descendants(pid);
    const killedAt = Date.now();
    process.kill(pid, 'SIGKILL');
    try {
      await waitFor('the program gone', () => !alive(pid));
    } finally {
      await session.delete().catch(() => {});
      await stopProcesses(below);
    }

    const stored = storedChapterText(program.home.appData, title) ?? '';
    const due = typedAt.filter((at) => at < killedAt - MAY_LOSE_MS).length;
    assert.ok(text.startsWith(stored), `the stored text is not what was typed: ${JSON.stringify(stored)}`);
    assert.ok(
      stored.length >= due,
      `${due} keys were typed more than ${MAY_LOSE_MS} ms before the kill, ${stored.length} are on disk`,
    );
  });
});
