// Debian's Chromium driven over the DevTools pipe with only the domains the benchmark needs.
// Playwright enables the network domain on every page it attaches to, and with it Chromium copies
// each request body on the page's main thread for the inspector: for the export's 12 MB, a task of
// 350 ms or more that the page itself never pays.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { chromiumFlags } from '../../tests/lib/browser.mjs';

const flags = [...chromiumFlags, '--window-size=800,600', '--remote-debugging-pipe'];

// The DevTools protocol over file descriptors 3 (to the browser) and 4 (from it), one JSON
// message each, ended by a NUL byte.
function connect(child) {
  const [toBrowser, fromBrowser] = [child.stdio[3], child.stdio[4]];
  const pending = new Map();
  let lastId = 0;
  let buffer = Buffer.alloc(0);
  fromBrowser.on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    for (let end = buffer.indexOf(0); end >= 0; end = buffer.indexOf(0)) {
      const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
      buffer = buffer.subarray(end + 1);
      const call = pending.get(message.id);
      if (!call) continue;
      pending.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
    }
  });
  child.once('exit', (code, signal) => {
    for (const call of pending.values()) call.reject(new Error(`Chromium ended (${signal ?? code})`));
    pending.clear();
  });
  return (method, params = {}, sessionId = undefined) =>
    new Promise((resolve, reject) => {
      const id = ++lastId;
      pending.set(id, { method, resolve, reject });
      toBrowser.write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
    });
}

/** A fresh profile and one page; close() ends the browser and removes the profile. */
export async function launchPage() {
  const profile = mkdtempSync(join(tmpdir(), 'tomeweave-chromium-'));
  const child = spawn('/usr/bin/chromium', [...flags, `--user-data-dir=${profile}`, 'about:blank'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const send = connect(child);
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);
  await page('Page.enable');

  // The value of an expression in the page, awaited there.
  const evaluate = async (expression) => {
    const { result, exceptionDetails } = await page('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  };
  return {
    send: page,
    evaluate,
    /** Runs `fn(arg)` in the page; both must survive being written out as source and JSON. */
    call: (fn, arg) => evaluate(`(${fn})(${JSON.stringify(arg)})`),
    async waitFor(expression, timeout = 30000) {
      const end = Date.now() + timeout;
      while (!(await evaluate(expression))) {
        if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    async close() {
      await send('Browser.close').catch(() => undefined);
      await exited;
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
