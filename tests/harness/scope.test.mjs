// The file-system scope as the page meets it: folders outside it are refused until a dialog picks a path.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from '../lib/browser.mjs';
import { startHarness } from '../lib/harness.mjs';

let harness;
let browser;
let page;

before(async () => {
  harness = await startHarness();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(harness.url);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

// The same request the front end's invoke() sends, made from inside the page.
function pageInvoke(command, args) {
  return page.evaluate(
    async ([command, args]) => {
      const r = await fetch(`${location.origin}/__ipc/${encodeURIComponent(command)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      return { ok: r.ok, value: await r.json() };
    },
    [command, args],
  );
}

test('a read or write outside the scope is refused and touches nothing', async () => {
  const outside = join(harness.home.home, 'outside');
  mkdirSync(outside, { recursive: true });
  const secret = join(outside, 'secret.txt');
  writeFileSync(secret, 'keep me');

  assert.deepEqual(await pageInvoke('plugin:fs|read_text_file', { path: secret }), {
    ok: false,
    value: `forbidden path: ${secret}`,
  });
  assert.deepEqual(await pageInvoke('plugin:fs|write_text_file', { path: secret, data: 'gone' }), {
    ok: false,
    value: `forbidden path: ${secret}`,
  });
  const escape = '../../outside/secret.txt';
  const refused = await pageInvoke('plugin:fs|write_text_file', { path: escape, data: 'gone', options: { baseDir: 14 } });
  assert.equal(refused.ok, false);
  assert.match(refused.value, /^forbidden path: /);
  assert.equal(readFileSync(secret, 'utf8'), 'keep me');
});

test('a path picked in the save dialog becomes writable, and only that path', async () => {
  const folder = join(harness.home.home, 'exports');
  mkdirSync(folder, { recursive: true });
  const picked = join(folder, 'My Book [final].tomeweave');
  const neighbour = join(folder, 'My Book f.tomeweave');

  await harness.dialogAnswers([picked]);
  assert.deepEqual(await pageInvoke('plugin:dialog|save', { options: { defaultPath: 'My Book.tomeweave' } }), {
    ok: true,
    value: picked,
  });
  assert.deepEqual(await pageInvoke('plugin:fs|write_text_file', { path: picked, data: '{}' }), { ok: true, value: null });
  assert.equal(readFileSync(picked, 'utf8'), '{}');

  // The brackets of the picked name are no pattern: a name they would match stays refused.
  assert.deepEqual(await pageInvoke('plugin:fs|write_text_file', { path: neighbour, data: '{}' }), {
    ok: false,
    value: `forbidden path: ${neighbour}`,
  });
  assert.equal(existsSync(neighbour), false);
});

test('a cancelled dialog answers null and admits nothing', async () => {
  await harness.dialogAnswers([null]);
  assert.deepEqual(await pageInvoke('plugin:dialog|save', { options: {} }), { ok: true, value: null });
  // An empty queue answers as a cancel too.
  assert.deepEqual(await pageInvoke('plugin:dialog|open', { options: {} }), { ok: true, value: null });
});
