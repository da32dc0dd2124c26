// When the page's web process dies (a crash of the renderer under load), the desktop program loads
// its page again, and asks the writer instead of reloading in a loop when it keeps dying.
//
// WebKitWebDriver ends its session when the page's process dies, so the program is started here
// with automation and driven by a driver that attaches to it (--target) and takes a new session
// after each end.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  alive, bookScreens, descendants, freePort, makeHome, newSession, programBinary, programEnv, startDisplay, startDriver,
  stopProcesses, waitFor, windowTitled, xKeys,
} from './desktop.mjs';

const STOPPED_TITLE = 'Tomeweave stopped working';

describe('the page after its web process ended', () => {
  let display;
  let home;

  before(async () => {
    display = await startDisplay();
    home = makeHome();
  });
  after(async () => {
    await display?.stop();
    home?.remove();
  });

  // The program under automation with its inspector port, and a driver attached to that port.
  async function startProgram() {
    const port = await freePort();
    const env = programEnv(display.display, home);
    let log = '';
    const child = spawn(programBinary(), ['--automation'], {
      env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    child.stderr.on('data', (d) => (log += d));
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    const driver = await startDriver(env, { args: [`--target=127.0.0.1:${port}`, '--replace-on-new-session'] });
    const comm = (pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      } catch {
        return '';
      }
    };
    const program = {
      pid: child.pid,
      exited,
      log: () => log,
      webProcesses: () => descendants(child.pid).filter((pid) => comm(pid) === 'WebKitWebProces' && alive(pid)),
      // A new session on the running program, once its page shows the library. One taken while the
      // page is still dying is ended by the driver, so another is taken until one sees the library.
      session: () =>
        waitFor(
          'the library in a new session',
          async () => {
            const session = await newSession(driver).catch(() => null);
            const library = `return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'New Book')`;
            return session && (await session.execute(library).catch(() => false)) && session;
          },
          { interval: 500 },
        ),
      // Kills the page's web process. (Only a page that has loaded: WebKit aborts the program when
      // a web process dies while it is being started.)
      async killPage() {
        const pids = await waitFor('the web process', () => program.webProcesses().length > 0 && program.webProcesses());
        for (const pid of pids) process.kill(pid, 'SIGKILL');
        await waitFor('the web process gone', () => !pids.some(alive));
      },
      // The page loaded again by the program itself: a new web process, before the driver asks
      // anything of the page (which would have WebKit load it).
      reloaded: () => waitFor('a new web process', () => program.webProcesses().length > 0),
      async stop() {
        await stopProcesses([child.pid, ...descendants(child.pid)]);
        await driver.stop();
      },
    };
    return program;
  }

  test('the library comes back, and a book opens and takes typing', async () => {
    const program = await startProgram();
    try {
      await program.session();
      await program.killPage();
      await program.reloaded();
      assert.match(program.log(), /the web process of the page crashed; loading the page again/);
      const session = await program.session();
      const ui = bookScreens(session);
      await ui.createBook('After the Crash');
      await ui.openBook('After the Crash');
      const manuscript = await ui.manuscript();
      await session.click(manuscript);
      const text = 'Typed after the page came back.';
      await ui.type(manuscript, text);
      await waitFor('the typed text', async () => (await ui.manuscriptText()) === text);
      await session.click(await ui.button('Back to Library'));

      const data = join(home.appData, 'data');
      const readJson = (...path) => JSON.parse(readFileSync(join(data, ...path), 'utf8'));
      const book = readJson('books.json').find((b) => b.title === 'After the Crash');
      const structure = readJson('content', book.dirName, 'structure.json');
      await waitFor('the text on disk', () => {
        try {
          return JSON.stringify(readJson('content', book.dirName, `${structure.body[0].id}.json`)).includes(text);
        } catch {
          return false;
        }
      });
    } finally {
      await program.stop();
    }
  });

  test('after three ends within a minute it asks: Reopen brings the library back, Quit ends the program', async () => {
    const program = await startProgram();
    try {
      const endThreeTimes = async () => {
        for (let end = 1; end <= 3; end++) {
          await program.session();
          await program.killPage();
          if (end < 3) await program.reloaded();
        }
        const dialog = await windowTitled(display.display, STOPPED_TITLE);
        // The page is not loaded again while the writer is asked.
        assert.deepEqual(program.webProcesses(), []);
        return dialog;
      };

      let dialog = await endThreeTimes();
      assert.match(program.log(), /the web process of the page crashed, 3 times within a minute; asking/);
      await xKeys(display.display, dialog.id, 'Return');

      dialog = await endThreeTimes();
      await xKeys(display.display, dialog.id, 'alt+q');
      assert.equal(await program.exited, 0);
      assert.ok(!alive(program.pid));
    } finally {
      await program.stop();
    }
  });
});
