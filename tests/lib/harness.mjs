// Starts tomeweave-harness with a temporary HOME and XDG folders and stops it by its process id.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function harnessBinary() {
  const binary = process.env.TOMEWEAVE_HARNESS;
  if (!binary) throw new Error('TOMEWEAVE_HARNESS must name the tomeweave-harness binary');
  return binary;
}

// A fresh home with the XDG folders inside it; `dataDir` is where the program keeps its files.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'tomeweave-home-'));
  const xdg = {
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
  };
  for (const dir of Object.values(xdg)) mkdirSync(dir, { recursive: true });
  return {
    home,
    env: { HOME: home, ...xdg },
    appData: join(xdg.XDG_DATA_HOME, 'com.tomeweave.desktop'),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

// The export_epub argument of a book of `pages` short pages: about 3.6 MB for 30,000 pages, which
// keep the host busy for a second or more.
export function longBook(path, pages) {
  const body = Array.from({ length: pages }, (_, i) => ({
    title: `Chapter ${i + 1}`,
    content: `<p>${'word '.repeat(10)}</p>`,
    suppressHeading: false,
  }));
  return { args: { title: 'Long', author: 'A', structure: { front: [], body, back: [] }, path, settings: null } };
}

// `openFiles` lowers the harness's limit of open files (soft and hard), through prlimit, which
// becomes the harness itself.
export async function startHarness({ home = makeHome(), env = {}, openFiles } = {}) {
  const [command, args] = openFiles
    ? ['prlimit', [`--nofile=${openFiles}`, harnessBinary(), '--port', '0']]
    : [harnessBinary(), ['--port', '0']];
  const child = spawn(command, args, {
    env: { ...process.env, ...home.env, DBUS_SESSION_BUS_ADDRESS: 'disabled:', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`harness did not start: ${stderr}`)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n')[0];
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(line);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`harness exited with ${code}: ${stderr}`));
    });
  });
  const origin = url.replace(/\/$/, '');
  return {
    url,
    origin,
    home,
    child,
    stderr: () => stderr,
    alive: () => child.exitCode === null && child.signalCode === null,
    // How many sockets the harness holds open (its listening socket among them).
    sockets: () =>
      readdirSync(`/proc/${child.pid}/fd`).filter((fd) => {
        try {
          return readlinkSync(`/proc/${child.pid}/fd/${fd}`).startsWith('socket:');
        } catch {
          return false; // closed while we looked
        }
      }).length,
    // Calls a command the way the page's invoke() does; resolves to {status, value}.
    async invoke(command, args = {}, headers = {}) {
      const response = await fetch(`${origin}/__ipc/${encodeURIComponent(command)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Origin: origin, ...headers },
        body: typeof args === 'string' ? args : JSON.stringify(args),
      });
      const text = await response.text();
      return { status: response.status, value: text === '' ? undefined : JSON.parse(text) };
    },
    // The test controls answer only the page's own origin, as IPC calls do.
    async dialogAnswers(answers) {
      const r = await fetch(`${origin}/__harness/dialog-answers`, {
        method: 'POST',
        headers: { Origin: origin },
        body: JSON.stringify(answers),
      });
      if (!r.ok) throw new Error(`dialog answers refused: ${await r.text()}`);
    },
    async opened() {
      const r = await fetch(`${origin}/__harness/opened`, { headers: { Origin: origin } });
      if (!r.ok) throw new Error(`opened URLs refused: ${await r.text()}`);
      return r.json();
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        process.kill(child.pid, 'SIGTERM');
        await exited;
      }
      home.remove();
    },
  };
}
