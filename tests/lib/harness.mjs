// Starts tomeweave-harness with a temporary HOME and XDG folders and stops it by its process id.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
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

export async function startHarness({ home = makeHome(), env = {} } = {}) {
  const child = spawn(harnessBinary(), ['--port', '0'], {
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
    async dialogAnswers(answers) {
      const r = await fetch(`${origin}/__harness/dialog-answers`, { method: 'POST', body: JSON.stringify(answers) });
      if (!r.ok) throw new Error(`dialog answers refused: ${await r.text()}`);
    },
    async opened() {
      return (await fetch(`${origin}/__harness/opened`)).json();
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
