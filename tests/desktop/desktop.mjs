// What the desktop suites share: an X server of their own, a temporary home with a fake URL
// handler, WebKitWebDriver and a small WebDriver client over fetch. Every process started here is
// remembered and stopped by its process id.
import { spawn, execFile } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { promisify } from 'node:util';

export const PAGE_ORIGIN = 'tomeweave://localhost';
export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export const KEYS = { control: '\uE009', shift: '\uE008', alt: '\uE00A', meta: '\uE03D' };

const run = promisify(execFile);

export function programBinary() {
  const binary = process.env.TOMEWEAVE_BINARY;
  if (!binary) throw new Error('TOMEWEAVE_BINARY must name the tomeweave binary');
  return binary;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The default limit holds on a loaded machine, where starting WebKit alone can take many seconds.
export async function waitFor(what, probe, { timeout = 60000, interval = 100 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// Running, and not only a zombie waiting for its parent.
export function alive(pid) {
  try {
    return !/\) [ZX] /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// The process ids below pid (children, their children, ...), from /proc.
export function descendants(pid) {
  const found = [];
  const visit = (parent) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${parent}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let children = '';
      try {
        children = readFileSync(`/proc/${parent}/task/${task}/children`, 'utf8');
      } catch {
        continue;
      }
      for (const child of children.split(' ').filter(Boolean).map(Number)) {
        found.push(child);
        visit(child);
      }
    }
  };
  visit(pid);
  return found;
}

// Ends the processes by id: SIGTERM, then SIGKILL for what is still there after a grace period.
export async function stopProcesses(pids, grace = 3000) {
  const living = pids.filter(alive);
  for (const pid of living) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {}
  }
  const end = Date.now() + grace;
  while (living.some(alive) && Date.now() < end) await sleep(50);
  for (const pid of living.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
}

// A child process that is stopped, with everything it started, by stop().
function track(child) {
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    pid: child.pid,
    exited,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const below = descendants(child.pid);
      await stopProcesses([child.pid, ...below]);
      await exited;
    },
  };
}

// Xvfb on a display number it picks itself (-displayfd), so suites can run side by side.
export async function startDisplay() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const xvfb = track(child);
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const number = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${stderr}`)), 15000);
    child.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(out.trim());
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}: ${stderr}`));
    });
  });
  return { display: `:${number}`, stop: () => xvfb.stop() };
}

// A temporary home with XDG folders and a URL handler for mailto:, http: and https: that writes
// each URL it is given as one line to `openedFile`.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'tomeweave-desktop-'));
  const dirs = {
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_STATE_HOME: join(home, '.local/state'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);

  const openedFile = join(home, 'opened-urls.txt');
  const recorder = join(home, 'record-url');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`, { mode: 0o755 });
  const handler = 'tomeweave-test-url-handler.desktop';
  const schemes = ['mailto', 'http', 'https'].map((s) => `x-scheme-handler/${s}`);
  mkdirSync(join(dirs.XDG_DATA_HOME, 'applications'), { recursive: true });
  writeFileSync(
    join(dirs.XDG_DATA_HOME, 'applications', handler),
    ['[Desktop Entry]', 'Type=Application', 'Name=Test URL handler', `Exec=${recorder} %u`,
     `MimeType=${schemes.join(';')};`, 'NoDisplay=true', ''].join('\n'),
  );
  writeFileSync(
    join(dirs.XDG_CONFIG_HOME, 'mimeapps.list'),
    ['[Default Applications]', ...schemes.map((s) => `${s}=${handler}`), ''].join('\n'),
  );

  return {
    home,
    env: { HOME: home, ...dirs },
    appData: join(dirs.XDG_DATA_HOME, 'com.tomeweave.desktop'),
    webkitData: join(dirs.XDG_DATA_HOME, 'com.tomeweave.desktop', 'webkit'),
    openedUrls: () => (existsSync(openedFile) ? readFileSync(openedFile, 'utf8').split('\n').filter(Boolean) : []),
    // Retried: a web process that is just ending may still be writing its caches.
    remove: () => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

// The environment the program runs in: the test's display and home, no session bus.
export function programEnv(display, home, extra = {}) {
  const env = {
    ...process.env,
    ...home.env,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    GTK_A11Y: 'none',
    NO_AT_BRIDGE: '1',
    ...extra,
  };
  delete env.WAYLAND_DISPLAY;
  delete env.WEBKIT_INSPECTOR_SERVER;
  return env;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// `args` are further options of WebKitWebDriver, such as --target to drive a program already running.
export async function startDriver(env, { args = [] } = {}) {
  const port = await freePort();
  const child = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', ...args], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const driver = track(child);
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const url = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', async () => {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${log}`);
    try {
      return (await fetch(`${url}/status`)).ok;
    } catch {
      return false;
    }
  });
  return {
    url,
    log: () => log,
    // The programs the driver started, by process id.
    programs: () => descendants(child.pid),
    // The desktop program it started (not the program's web processes), or undefined.
    program() {
      const binary = realpathSync(programBinary());
      return descendants(child.pid).find((pid) => {
        try {
          return realpathSync(`/proc/${pid}/exe`) === binary;
        } catch {
          return false;
        }
      });
    },
    stop: () => driver.stop(),
  };
}

async function call(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const data = text ? JSON.parse(text) : {};
  if (!response.ok) {
    const v = data.value || {};
    throw new Error(`${method} ${path}: ${response.status} ${v.error || ''} ${v.message || text}`);
  }
  return data.value;
}

// One WebDriver session: the program started by the driver with --automation.
export async function newSession(driver, { args = ['--automation'], binary = programBinary() } = {}) {
  const value = await call(driver.url, 'POST', '/session', {
    capabilities: {
      alwaysMatch: {
        browserName: 'Tomeweave',
        'webkitgtk:browserOptions': { binary, args },
      },
    },
  });
  const base = `${driver.url}/session/${value.sessionId}`;
  const cmd = (method, path, body) => call(base, method, path, body);
  return {
    capabilities: value.capabilities,
    cmd,
    execute: (script, ...args) => cmd('POST', '/execute/sync', { script, args }),
    executeAsync: (script, ...args) => cmd('POST', '/execute/async', { script, args }),
    url: () => cmd('GET', '/url'),
    navigate: (url) => cmd('POST', '/url', { url }),
    find: async (css) => (await cmd('POST', '/element', { using: 'css selector', value: css }))[ELEMENT],
    click: (element) => cmd('POST', `/element/${element}/click`, {}),
    // A left click with the given modifier keys held: the keys go down, then the pointer moves,
    // presses and releases, then the keys come up, one tick each.
    async clickWith(element, { keys = [] } = {}) {
      const pauses = (n) => Array(n).fill({ type: 'pause' });
      const keyTicks = [
        ...keys.map((k) => ({ type: 'keyDown', value: k })),
        ...pauses(3),
        ...keys.map((k) => ({ type: 'keyUp', value: k })),
      ];
      const pointerTicks = [
        ...pauses(keys.length),
        { type: 'pointerMove', origin: { [ELEMENT]: element }, x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
        ...pauses(keys.length),
      ];
      await cmd('POST', '/actions', {
        actions: [
          { type: 'key', id: 'keyboard', actions: keyTicks },
          { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: pointerTicks },
        ],
      });
      await cmd('DELETE', '/actions');
    },
    delete: () => cmd('DELETE', ''),
  };
}

// Deletes the session, which closes the window, and waits for the program to end with it.
export async function closeSession(session, driver) {
  const programs = driver.programs();
  await session.delete();
  await waitFor('the program to exit', () => !programs.some(alive));
}

/**
 * The program of one suite: its own display, a temporary home and WebKitWebDriver, started before the
 * suite's tests and stopped after them, with one session of the program unless `session` is false.
 * `env` gives variables for the program once the home exists.
 */
export function programSuite({ session = true, env } = {}) {
  const program = {};
  before(async () => {
    program.display = await startDisplay();
    program.home = makeHome();
    program.driver = await startDriver(programEnv(program.display.display, program.home, await env?.(program)));
    if (session) program.session = await newSession(program.driver);
  });
  after(async () => {
    if (program.session) await closeSession(program.session, program.driver).catch(() => {});
    await program.driver?.stop();
    await program.display?.stop();
    program.home?.remove();
  });
  return program;
}

// What xwininfo says of the root window's children. It reads a window at a time, so a window that
// goes while it reads fails the whole listing ("Bad Window"): read again until one listing holds.
export async function rootWindows(display, listing = '-tree') {
  let failure;
  const stdout = await waitFor('a listing of the windows', async () => {
    try {
      return (await run('xwininfo', ['-display', display, '-root', listing])).stdout;
    } catch (error) {
      failure = error;
      return null;
    }
  }, { timeout: 10000 }).catch((timedOut) => {
    throw failure ?? timedOut;
  });
  return stdout;
}

// The top-level X windows named `title`, with their class and size, from xwininfo.
export async function windowsNamed(display, title) {
  const stdout = await rootWindows(display);
  const windows = [];
  const pattern = /^\s*(0x[0-9a-f]+) "(.*)": \("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/;
  for (const line of stdout.split('\n')) {
    const m = pattern.exec(line);
    if (m && m[2] === title)
      windows.push({ id: m[1], instance: m[3], className: m[4], width: +m[5], height: +m[6], x: +m[7], y: +m[8] });
  }
  return windows;
}

// Whether the X window is mapped and all its parents are (a window that is gone is not).
export async function viewable(display, id) {
  const { stdout } = await run('xwininfo', ['-display', display, '-id', id]).catch(() => ({ stdout: '' }));
  return stdout.includes('Map State: IsViewable');
}

// The program's window "main" once it is mapped (GTK's 10x10 leader window has the same name, and
// so do windows WebKit makes without showing them, and menus once closed).
export async function mainWindow(display) {
  return waitFor('the window "Tomeweave"', async () => {
    const found = [];
    for (const w of (await windowsNamed(display, 'Tomeweave').catch(() => [])).filter((w) => w.width > 10 || w.height > 10))
      if (await viewable(display, w.id)) found.push(w);
    return found.length === 1 ? found[0] : null;
  });
}

// Sends the window the close request a window manager sends when its close button is pressed.
export async function closeRequest(display, windowId) {
  const tool = process.env.TOMEWEAVE_CLOSE_REQUEST;
  if (!tool) throw new Error('TOMEWEAVE_CLOSE_REQUEST must name the x11-close-request tool');
  await run(tool, [windowId], { env: { ...process.env, DISPLAY: display } });
}

// The text of the book's first chapter as stored, its text nodes run together; null while the
// chapter has no file (or the book none).
export function storedChapterText(appData, title) {
  const data = join(appData, 'data');
  const readJson = (...path) => JSON.parse(readFileSync(join(data, ...path), 'utf8'));
  const book = readJson('books.json').find((b) => b.title === title);
  const chapter = join(data, 'content', book.dirName, `${readJson('content', book.dirName, 'structure.json').body[0].id}.json`);
  if (!existsSync(chapter)) return null;
  const text = (node) => (typeof node?.text === 'string' ? node.text : (node?.content ?? []).map(text).join(''));
  return text(JSON.parse(readFileSync(chapter, 'utf8')));
}

// A real click of the X server's pointer (button 1 left, 3 right) at screen coordinates.
export async function xClick(display, x, y, button) {
  await run('xdotool', ['mousemove', '--sync', String(Math.round(x)), String(Math.round(y)), 'click', String(button)], {
    env: { ...process.env, DISPLAY: display },
  });
}

export async function normalHints(display, id) {
  const { stdout } = await run('xprop', ['-display', display, '-id', id, 'WM_NORMAL_HINTS']);
  return stdout;
}

// The window of that title once it is mapped, e.g. a dialog the program opened.
export async function windowTitled(display, title) {
  return waitFor(`the window "${title}"`, async () => {
    const found = (await windowsNamed(display, title).catch(() => [])).filter((w) => w.width > 10 || w.height > 10);
    return found[0] ?? null;
  });
}

// Gives the window the keyboard focus and waits until the X server says it has it.
async function focusWindow(display, windowId) {
  const env = { ...process.env, DISPLAY: display };
  await waitFor(`the keyboard focus on window ${windowId}`, async () => {
    await run('xdotool', ['windowfocus', windowId], { env });
    const { stdout } = await run('xdotool', ['getwindowfocus'], { env });
    return Number(stdout.trim()) === Number(windowId);
  });
  return env;
}

// Gives the window the keyboard focus and presses the keys there (xdotool key names).
export async function xKeys(display, windowId, ...keys) {
  const env = await focusWindow(display, windowId);
  await run('xdotool', ['key', '--delay', '50', ...keys], { env });
}

// Starts a page call like the front end's invoke(); `answer()` polls for its outcome.
export async function startCall(session, command, args) {
  await session.execute(`
    const [command, args] = arguments;
    window.__callAnswer = null;
    fetch(window.location.origin + '/__ipc/' + encodeURIComponent(command), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args),
    }).then(async (r) => (window.__callAnswer = { status: r.status, value: JSON.parse(await r.text()) }),
            (e) => (window.__callAnswer = { error: String(e) }));`, command, args);
  return {
    answer: () => waitFor(`the answer to ${command}`, () => session.execute('return window.__callAnswer')),
  };
}

// Makes the page call the host without pause, one call after the other, and waits until it has
// made a few: a page busy saving.
export async function keepCalling(session) {
  await session.execute(`
    window.__calls = 0;
    const call = () => fetch(location.origin + '/__ipc/' + encodeURIComponent('plugin:app|name'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}',
    }).finally(() => (window.__calls++, call()));
    call();`);
  await waitFor('the page calling', async () => (await session.execute('return window.__calls')) > 3);
}

// The library and editor screens of a session: elements found by XPath once they are there.
export function bookScreens(session) {
  const element = (xpath) =>
    waitFor(`the element ${xpath}`, async () => {
      try {
        return (await session.cmd('POST', '/element', { using: 'xpath', value: xpath }))[ELEMENT];
      } catch {
        return null;
      }
    });
  const button = (name) => element(`//button[normalize-space()='${name}' or @aria-label='${name}']`);
  const type = (target, text) => session.cmd('POST', `/element/${target}/value`, { text });
  return {
    element,
    button,
    type,
    manuscript: () => element("//*[@aria-label='Manuscript text']"),
    manuscriptText: () =>
      session.execute(`return document.querySelector('[aria-label="Manuscript text"]')?.textContent ?? null`),
    async createBook(title) {
      await session.click(await button('New Book'));
      await type(await element("//form//label[contains(., 'Title')]//input"), title);
      await session.click(await button('Create Book'));
    },
    openBook: async (title) => session.click(await button(`Open ${title}`)),
    // A new book opened on its first chapter, with the manuscript taking the keys.
    async writeInNewBook(title) {
      await this.createBook(title);
      await this.openBook(title);
      const manuscript = await this.manuscript();
      await session.click(manuscript);
      return manuscript;
    },
  };
}

// Gives the window the keyboard focus and types the text there.
export async function xType(display, windowId, text) {
  const env = await focusWindow(display, windowId);
  await run('xdotool', ['type', '--delay', '20', text], { env });
}

// A file dialog the program opened without a title of its own: a second window of the program's
// name beside `main`, once it is viewable.
export async function untitledDialog(display, main) {
  const env = { ...process.env, DISPLAY: display };
  const viewable = async (id) => (await run('xwininfo', ['-id', id], { env })).stdout.includes('Map State: IsViewable');
  return waitFor('the dialog', async () => {
    const windows = await windowsNamed(display, 'Tomeweave').catch(() => []);
    for (const w of windows.filter((w) => w.id !== main.id && w.width > 100 && w.height > 100)) {
      if (await viewable(w.id).catch(() => false)) return w;
    }
    return null;
  });
}
