// Closing the desktop program while the writer is still typing: the window goes at once, the page
// still writes its last change, a call still waiting for its answer gets it, and a page that never
// stops calling does not keep the program.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { after, describe, test } from 'node:test';

import { startNewsletterPeer } from '../lib/newsletterPeer.mjs';
import {
  alive, bookScreens, closeRequest, closeSession, keepCalling, mainWindow, newSession, programSuite, waitFor,
} from './desktop.mjs';

const run = promisify(execFile);

// A subscription the mailing-list service answers only after this long: well beyond the quiet span
// the program waits for after the page's last call, and within its close limit with room to spare.
const SLOW_ANSWER_MS = 2000;

describe('closing the desktop program', () => {
  let peer;
  const program = programSuite({
    session: false,
    env: async () => (peer = await startNewsletterPeer({ 'slow@example.com': { delay_ms: SLOW_ANSWER_MS } })).env,
  });
  after(() => peer?.stop());

  const programPid = () => program.driver.program();

  // What a window manager's close button sends, and what a session logout sends.
  const closeWays = {
    'a close request of the window': async (window) => closeRequest(program.display.display, window.id),
    SIGTERM: async () => process.kill(programPid(), 'SIGTERM'),
  };

  const mapState = async (window) => {
    const { stdout } = await run('xwininfo', ['-display', program.display.display, '-id', window.id]);
    return /Map State: (\w+)/.exec(stdout)?.[1];
  };

  // Closes the program the way given and waits for it to end; when the close was asked for and
  // when the program had ended.
  const closeProgram = async (session, way, window) => {
    const programs = program.driver.programs();
    await closeWays[way](window);
    const asked = Date.now();
    await waitFor('the program to exit', () => !programs.some(alive));
    // The driver still holds the session of the program that ended on its own.
    await session.delete().catch(() => {});
    return { asked, ended: Date.now() };
  };

  for (const way of Object.keys(closeWays)) {
    test(`a paragraph typed just before ${way} is there when the program starts again`, async () => {
      const title = `Closed by ${way}`;
      const text = `Typed an instant before ${way}.`;
      const first = await newSession(program.driver);
      const ui = bookScreens(first);
      const manuscript = await ui.writeInNewBook(title);
      const window = await mainWindow(program.display.display);
      // The autosave's waits (500 ms after the last change, 2 s at the longest) are held back, so
      // however slow the machine, only the write on closing can keep the text; and the page is
      // slow to take in that it was hidden, as on a loaded machine, well past the quiet span the
      // program waits for.
      await first.execute(`
        window.addEventListener('visibilitychange', () => {
          const end = performance.now() + 1500;
          while (performance.now() < end);
        }, true);
        const wait = window.setTimeout;
        window.__heldAutosaves = 0;
        window.setTimeout = function (callback, ms, ...rest) {
          if (ms !== 500 && ms !== 2000) return wait.call(this, callback, ms, ...rest);
          window.__heldAutosaves += 1;
          return wait.call(this, () => {}, 2 ** 31 - 1);
        };`);
      await ui.type(manuscript, text);
      assert.ok((await first.execute('return window.__heldAutosaves')) > 0, 'the typing armed no autosave');
      await closeProgram(first, way, window);

      const second = await newSession(program.driver);
      try {
        const again = bookScreens(second);
        await again.openBook(title);
        await waitFor('the text after starting again', async () => (await again.manuscriptText()) === text);
      } finally {
        await closeSession(second, program.driver);
      }
    });
  }

  test('a call still waiting for its answer when the window is closed gets it before the program ends', async () => {
    const session = await newSession(program.driver);
    const window = await mainWindow(program.display.display);
    await session.execute(`fetch(location.origin + '/__ipc/' + encodeURIComponent('subscribe_newsletter'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ args: { email: 'slow@example.com' } }),
    });`);
    const request = await waitFor('the subscription at the service', () =>
      peer.requests().find((r) => JSON.parse(r.body).email === 'slow@example.com'));
    const { ended } = await closeProgram(session, 'a close request of the window', window);
    // The call ends only once its answer is handed to the page: a program that ended before the
    // service answered had given up on it. (How soon the page acts on an answer is its own affair,
    // and slow on a loaded machine.)
    const answered = request.received_at * 1000 + SLOW_ANSWER_MS;
    assert.ok(ended >= answered, `the program ended ${Math.round(answered - ended)} ms before the service answered`);
  });

  test('a page that keeps calling hides its window at once and ends within the limit', async () => {
    const session = await newSession(program.driver);
    await keepCalling(session);
    const window = await mainWindow(program.display.display);
    const before = Date.now();
    const closing = closeProgram(session, 'a close request of the window', window);
    // A window already destroyed is no longer on screen either: on a loaded machine the check may
    // come only after the program has ended.
    await waitFor('the window hidden', async () => (await mapState(window).catch(() => 'gone')) !== 'IsViewable');
    const { asked, ended } = await closing;
    // The page never goes quiet, so the program waits out its limit of 3 s after the close.
    assert.ok(ended - before >= 3000, `the program ended ${ended - before} ms after the close: it did not wait for the busy page`);
    assert.ok(ended - asked < 15000, `the program took ${ended - asked} ms to end`);
  });
});
