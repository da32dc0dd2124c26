// Closing the desktop program while its writes fail for a full disk: a close request keeps the
// window and asks the writer, and what was kept open is saved once there is room; closing anyway
// or a quit signal ends the program after trying until the close limit, and the log says how many
// changes were lost.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { fillUp, isRoot, mountSmallDisk, NOT_ROOT } from '../lib/fullDisk.mjs';
import {
  alive, bookScreens, closeRequest, closeSession, mainWindow, makeHome, newSession, programEnv, startDisplay,
  startDriver, stopProcesses, storedChapterText, viewable, waitFor, windowsNamed, windowTitled, xKeys,
} from './desktop.mjs';

const NOT_SAVED_TITLE = 'Writing not saved';
// The closing limit of the program: it keeps trying for that long, no longer.
const CLOSE_LIMIT_MS = 3000;

describe('closing the desktop program while its writes fail', { skip: isRoot ? false : NOT_ROOT }, () => {
  // As programSuite, with the library's data folder on a small disk of its own, unmounted once
  // the program and the driver have ended and before the home goes.
  const program = {};
  let disk;
  before(async () => {
    program.display = await startDisplay();
    program.home = makeHome();
    disk = mountSmallDisk(join(program.home.appData, 'data'));
    program.driver = await startDriver(programEnv(program.display.display, program.home));
  });
  after(async () => {
    await program.driver?.stop().catch(() => {});
    try {
      disk?.unmount();
    } finally {
      await program.display?.stop();
      program.home?.remove();
    }
  });

  const display = () => program.display.display;
  const filler = () => join(program.home.appData, 'data', 'filler');
  const log = () => program.driver.log();
  // After a case, failed or not: room on the disk again, and no session or program left for the
  // next one.
  const cleanUp = async (session) => {
    rmSync(filler(), { force: true });
    await session.delete().catch(() => {});
    await stopProcesses(program.driver.programs());
  };

  // A book whose first chapter holds `saved` on disk and `unsaved` after it that the full disk
  // refuses, with "Not saved" shown.
  async function typeOnFullDisk(title, saved, unsaved) {
    const session = await newSession(program.driver);
    const ui = bookScreens(session);
    const manuscript = await ui.writeInNewBook(title);
    await ui.type(manuscript, saved);
    await waitFor('the first save', () => storedChapterText(program.home.appData, title) === saved);
    fillUp(filler());
    await ui.type(manuscript, unsaved);
    await waitFor('"Not saved"', () => notSaved(session));
    return { session, ui, window: await mainWindow(display()) };
  }

  const notSaved = (session) =>
    session.execute(`return [...document.querySelectorAll('[role="status"]')].some((s) => s.textContent.includes('Not saved'))`);

  const dialogGone = () =>
    waitFor('the question gone', async () => {
      for (const w of await windowsNamed(display(), NOT_SAVED_TITLE)) if (await viewable(display(), w.id)) return false;
      return true;
    });

  test('a close request keeps the window and asks; kept open, the text is saved once there is room', async () => {
    const title = 'Kept Open';
    const [saved, unsaved] = ['Saved before.', ' Typed on a full disk.'];
    const { session, ui, window } = await typeOnFullDisk(title, saved, unsaved);
    try {
      const programs = program.driver.programs();
      await closeRequest(display(), window.id);
      let question = await windowTitled(display(), NOT_SAVED_TITLE);
      assert.match(log(), /\d+ changes? \(No space left on device\) could not be saved; asking the writer/);
      // Enter keeps the window: the safe choice is the default one.
      await xKeys(display(), question.id, 'Return');
      await dialogGone();
      assert.ok(programs.some(alive), 'the program ended');
      assert.ok(await viewable(display(), window.id), 'the window went');

      // From the library screen, which shows "Not saved" too, a later close asks again.
      await session.click(await ui.button('Back to Library'));
      await ui.button('New Book');
      await waitFor('"Not saved" on the library screen', () => notSaved(session));
      await closeRequest(display(), window.id);
      question = await windowTitled(display(), NOT_SAVED_TITLE);
      await xKeys(display(), question.id, 'Escape');
      await dialogGone();
      assert.ok(programs.some(alive) && (await viewable(display(), window.id)), 'Escape closed the program');

      // With room again a close writes what waited and ends the program without a question.
      rmSync(filler());
      await closeRequest(display(), window.id);
      await waitFor('the program to exit', () => !programs.some(alive));
    } finally {
      await cleanUp(session);
    }
    assert.equal(storedChapterText(program.home.appData, title), saved + unsaved);
    const again = await newSession(program.driver);
    try {
      const ui2 = bookScreens(again);
      await ui2.openBook(title);
      await waitFor('the text after starting again', async () => (await ui2.manuscriptText()) === saved + unsaved);
    } finally {
      await closeSession(again, program.driver);
    }
  });

  // Ways to end the program on a full disk without keeping the window.
  const endings = {
    SIGTERM: async () => process.kill(program.driver.program(), 'SIGTERM'),
    'the choice Close Anyway': async (window) => {
      await closeRequest(display(), window.id);
      const question = await windowTitled(display(), NOT_SAVED_TITLE);
      await xKeys(display(), question.id, 'alt+c');
    },
  };
  for (const [way, end] of Object.entries(endings)) {
    test(`on ${way} the program keeps trying until its limit, then logs how many changes were lost`, async () => {
      const title = `Ended by ${way}`;
      const unsaved = ` Lost to ${way}.`;
      const { session, window } = await typeOnFullDisk(title, 'Saved before.', unsaved);
      try {
        const programs = program.driver.programs();
        const logged = log().length;
        await end(window);
        const asked = Date.now();
        await waitFor('the program to exit', () => !programs.some(alive));
        const ended = Date.now();
        assert.ok(ended - asked >= CLOSE_LIMIT_MS, `the program ended ${ended - asked} ms after it was asked to`);
        const lines = log().slice(logged);
        assert.match(lines, /closing with \d+ changes? \(No space left on device\) that could not be saved: lost/);
        assert.ok(!lines.includes(unsaved.trim()), 'the log holds the text');
      } finally {
        await cleanUp(session);
      }
      assert.equal(storedChapterText(program.home.appData, title), 'Saved before.');
    });
  }
});
