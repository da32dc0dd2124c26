// The scripted HTTPS stand-in for the mailing-list service (src/lib/newsletter/test_peer.py) on
// loopback, with the settings that point the program at it. Stopped by its process id.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const peerScript = join(dirname(fileURLToPath(import.meta.url)), '../../src/lib/newsletter/test_peer.py');

// Shaped like a real key, and recognisable if it ever leaks into what the page sees.
export const TEST_API_KEY = `testkey-${'0123456789abcdef'.repeat(4)}-LEAKCHECK1234567`;

export const hex = (text) => Buffer.from(text, 'utf8').toString('hex');

// script: e-mail address (or a prefix ending in "*") -> how to answer; see test_peer.py.
export async function startNewsletterPeer(script = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'tomeweave-newsletter-'));
  const scriptFile = join(folder, 'script.json');
  writeFileSync(scriptFile, JSON.stringify(script));
  const child = spawn('/usr/bin/python3', [peerScript, folder, scriptFile], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const ready = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`the newsletter peer did not start: ${stderr}`)), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(JSON.parse(out.split('\n')[0]));
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the newsletter peer exited with ${code}: ${stderr}`));
    });
  });
  const log = join(folder, 'requests.jsonl');
  return {
    // The program's settings for this peer, as environment variables.
    env: {
      TOMEWEAVE_MAILING_LIST_API_HOST: `127.0.0.1:${ready.port}`,
      TOMEWEAVE_MAILING_LIST_API_KEY: TEST_API_KEY,
      TOMEWEAVE_MAILING_LIST_CA_BUNDLE: ready.ca,
      NO_PROXY: '127.0.0.1',
      no_proxy: '127.0.0.1',
    },
    // Every request received so far, in arrival order, with its body as text.
    requests() {
      if (!existsSync(log)) return [];
      return readFileSync(log, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((line) => {
          const record = JSON.parse(line);
          return { ...record, body: Buffer.from(record.body_hex, 'hex').toString('utf8') };
        });
    },
    // The addresses of the requests received so far.
    emails() {
      return this.requests().map((r) => JSON.parse(r.body).email);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        process.kill(child.pid, 'SIGTERM');
        await exited;
      }
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
