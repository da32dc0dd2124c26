// The window "main", the page it shows under the served policy, the IPC endpoint, the web
// storage across runs and what the program does without --automation.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { connect } from 'node:net';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  ELEMENT, PAGE_ORIGIN, alive, closeSession, descendants, freePort, mainWindow, newSession, normalHints,
  programBinary, programEnv, programSuite, sleep, startCall, stopProcesses, waitFor,
} from './desktop.mjs';

describe('the desktop program', () => {
  const program = programSuite({ session: false });
  let server;
  let elsewhere;

  before(async () => {
    server = createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    elsewhere = `http://127.0.0.1:${server.address().port}/elsewhere`;
  });

  after(() => new Promise((resolve) => (server ? server.close(resolve) : resolve())));

  test('opens "main" at 800x600 titled Tomeweave, showing index.html under the served policy', async () => {
    const session = await newSession(program.driver);
    try {
      assert.equal(session.capabilities.browserName, 'Tomeweave');
      assert.equal(session.capabilities.browserVersion, '1.6.1');
      assert.equal(await session.url(), `${PAGE_ORIGIN}/index.html`);

      const window = await mainWindow(program.display.display);
      assert.equal(window.instance, 'com.tomeweave.desktop');
      assert.deepEqual([window.width, window.height], [800, 600]);
      assert.deepEqual(await session.execute('return [window.innerWidth, window.innerHeight]'), [800, 600]);
      // The page opens no window of its own.
      assert.equal(await session.execute('return window.open("/elsewhere.html") === null'), true);
      await sleep(300);
      assert.equal((await mainWindow(program.display.display)).id, window.id);
      // A resizable window states no maximum size to the window manager.
      assert.doesNotMatch(await normalHints(program.display.display, window.id), /maximum size/);

      const served = await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        fetch('/index.html').then((r) => done(r.headers.get('Content-Security-Policy')), (e) => done(String(e)));`);
      const scriptSrc = served.split(';').map((d) => d.trim()).find((d) => d.startsWith('script-src '));
      assert.match(scriptSrc, /^script-src 'self' 'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+$/);

      // Under that policy an inline script the page did not ship is refused.
      const injected = await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
        const script = document.createElement('script');
        script.textContent = 'window.__injectedInlineRan = true;';
        document.head.appendChild(script);
        setTimeout(() => done({ ran: window.__injectedInlineRan === true, violations }), 300);`);
      assert.equal(injected.ran, false);
      assert.ok(injected.violations.some((d) => d.startsWith('script-src')), `violations: ${injected.violations}`);

      // The page's own inline script did run: its error handler replaces the page.
      const shown = await session.execute(`
        window.dispatchEvent(new ErrorEvent('error', { error: new Error('probe 4711'), message: 'probe 4711' }));
        const heading = document.querySelector('h1');
        return { heading: heading && heading.textContent, text: document.documentElement.textContent };`);
      assert.equal(shown.heading, 'Runtime Error');
      assert.match(shown.text, /probe 4711/);
    } finally {
      await closeSession(session, program.driver);
    }
  });

  test('answers calls of the page over the IPC endpoint, and ends with 0 when its window closes', async () => {
    // The driver starts the program through this script, which notes how it ended.
    const status = join(program.home.home, 'exit-status');
    const wrapper = join(program.home.home, 'tomeweave-noting-exit');
    writeFileSync(wrapper, `#!/bin/sh\n'${programBinary()}' "$@"\necho $? > '${status}'\n`, { mode: 0o755 });
    const session = await newSession(program.driver, { binary: wrapper });
    try {
      const answer = await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        fetch(window.location.origin + '/__ipc/nope', {
          method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}',
        }).then(async (r) => done({ status: r.status, text: await r.text() }), (e) => done({ error: String(e) }));`);
      assert.equal(answer.status, 400, JSON.stringify(answer));
      assert.equal(JSON.parse(answer.text), 'Command nope not found');

      // What the page learns about its window and the program.
      const questions = [
        ['plugin:window|inner_size', { width: 800, height: 600 }],
        ['plugin:window|title', 'Tomeweave'],
        ['plugin:window|is_resizable', true],
        ['plugin:window|is_decorated', true],
        ['plugin:window|is_visible', true],
        ['plugin:window|is_maximized', false],
        ['plugin:window|scale_factor', 1],
        ['plugin:window|get_all_windows', ['main']],
        ['plugin:app|name', 'Tomeweave'],
        ['plugin:app|version', '1.6.1'],
        ['plugin:app|identifier', 'com.tomeweave.desktop'],
      ];
      for (const [command, expected] of questions) {
        const reply = await (await startCall(session, command, {})).answer();
        assert.deepEqual(reply, { status: 200, value: expected }, command);
      }
    } finally {
      await closeSession(session, program.driver);
    }
    assert.equal(readFileSync(status, 'utf8').trim(), '0');
  });

  test('a page of another origin neither runs commands nor brings the host down', async () => {
    const write = (name) => ({ path: name, data: 'written', options: { baseDir: 14 } });
    const post = `
      const [url, body, blob] = arguments;
      const done = arguments[arguments.length - 1];
      fetch(url, { method: 'POST', mode: 'no-cors', body: blob ? new Blob([body]) : body })
        .then((r) => done({ status: r.status, type: r.type }), (e) => done({ error: String(e) }));`;
    const writeUrl = `${PAGE_ORIGIN}/__ipc/${encodeURIComponent('plugin:fs|write_text_file')}`;
    const session = await newSession(program.driver);
    try {
      const programs = program.driver.programs();
      // The main frame never leaves the program, so the other page is a frame of it.
      await session.execute('const f = document.createElement("iframe"); f.src = arguments[0]; document.body.appendChild(f);', elsewhere);
      await session.cmd('POST', '/frame', { id: { [ELEMENT]: await session.find('iframe') } });
      await waitFor('the other page in the frame', async () => (await session.execute('return location.href')) === elsewhere);
      await session.executeAsync(post, writeUrl, JSON.stringify(write('from-elsewhere.txt')), false);
      // A Blob body that WebKit would crash the host on, were it read.
      await session.executeAsync(post, writeUrl, JSON.stringify(write('blob-from-elsewhere.txt')), true);
      await sleep(500);
      assert.ok(programs.every(alive), 'the program ended');
      assert.equal(existsSync(join(program.home.appData, 'from-elsewhere.txt')), false);
      assert.equal(existsSync(join(program.home.appData, 'blob-from-elsewhere.txt')), false);

      // The same call from the program's own page is carried out.
      await session.cmd('POST', '/frame', { id: null });
      const own = await session.executeAsync(post.replace("mode: 'no-cors', ", ''), writeUrl, JSON.stringify(write('from-own-page.txt')), false);
      assert.equal(own.status, 200, JSON.stringify(own));
      assert.equal(existsSync(join(program.home.appData, 'from-own-page.txt')), true);
    } finally {
      await closeSession(session, program.driver);
    }
  });

  test('keeps local storage across two runs, in its own folder', async () => {
    const value = `kept ${Date.now()}`;
    const first = await newSession(program.driver);
    try {
      await first.execute('localStorage.setItem("desktop-test", arguments[0])', value);
    } finally {
      await closeSession(first, program.driver);
    }
    assert.ok(existsSync(program.home.webkitData), `no website data in ${program.home.webkitData}`);

    const second = await newSession(program.driver);
    try {
      assert.equal(await second.execute('return localStorage.getItem("desktop-test")'), value);
    } finally {
      await closeSession(second, program.driver);
    }
  });

  test('without --automation it opens no inspector port, even when asked to', async () => {
    const port = await freePort();
    const child = spawn(programBinary(), [], {
      env: programEnv(program.display.display, program.home, { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` }),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    try {
      await mainWindow(program.display.display);
      await sleep(500);
      const reached = await new Promise((resolve) => {
        const socket = connect(port, '127.0.0.1');
        socket.once('connect', () => (socket.destroy(), resolve(true)));
        socket.once('error', () => resolve(false));
      });
      assert.equal(reached, false, `something listens on ${port}`);
      assert.equal(child.exitCode, null);
    } finally {
      await stopProcesses([child.pid, ...descendants(child.pid)]);
    }
  });

  test('refuses arguments other than --automation with its usage', async () => {
    for (const args of [['--bogus'], ['--automation', 'book.json']]) {
      const child = spawn(programBinary(), args, { env: programEnv(program.display.display, program.home), stdio: ['ignore', 'pipe', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (d) => (stderr += d));
      const code = await new Promise((resolve) => child.once('exit', resolve));
      assert.equal(code, 2, args.join(' '));
      assert.match(stderr, /usage: tomeweave \[--automation\]/);
    }
  });
});
