// The harness serves the embedded front end under its policy and carries IPC calls to the host.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, recordViolations } from '../lib/browser.mjs';
import { startHarness } from '../lib/harness.mjs';

let harness;
let browser;

before(async () => {
  harness = await startHarness();
  browser = await launchBrowser();
  await recordViolations(browser.context);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function openPage() {
  const page = await browser.context.newPage();
  await page.goto(harness.url);
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0);
  return page;
}

// A raw HTTP/1.1 exchange, for request lines no client library would send.
function rawGet(port, target) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1', () => {
      socket.write(`GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
    });
    let data = '';
    socket.on('data', (d) => (data += d.toString('latin1')));
    socket.on('end', () => resolve(data));
    socket.on('error', reject);
  });
}

describe('the page under the served policy', () => {
  test('renders the front end, and only the remote font style sheet is refused', async () => {
    const page = await openPage();
    const violations = await page.evaluate(() => window.__violations);
    assert.ok(violations.length > 0, 'the remote style sheet should be refused');
    for (const v of violations) {
      assert.equal(v.directive, 'style-src-elem');
      assert.match(v.blocked, /^https:\/\/fonts\.googleapis\.com\//);
    }
    await page.close();
  });

  test('the inline error handler runs: an uncaught error replaces the page', async () => {
    const page = await openPage();
    // Errors thrown by code the test evaluates reach no page listener, so the page gets the event
    // the browser would send for one of its own.
    await page.evaluate(() => {
      const error = new Error('boom in a timer');
      window.dispatchEvent(new ErrorEvent('error', { error, message: error.message }));
    });
    await page.waitForFunction(() => document.body.innerText.includes('Runtime Error'));
    assert.match(await page.innerText('body'), /boom in a timer/);

    const rejected = await openPage();
    await rejected.evaluate(() => { Promise.reject(new Error('nobody caught me')); });
    await rejected.waitForFunction(() => document.body.innerText.includes('Unhandled Promise Rejection'));
    assert.match(await rejected.innerText('body'), /nobody caught me/);
    await page.close();
    await rejected.close();
  });

  test('an inline script without a listed hash is refused', async () => {
    const page = await openPage();
    const result = await page.evaluate(async () => {
      const before = window.__violations.length;
      const script = document.createElement('script');
      script.textContent = 'window.__injectedRan = true;';
      document.head.appendChild(script);
      await new Promise((r) => setTimeout(r, 100));
      return { ran: window.__injectedRan === true, violations: window.__violations.slice(before) };
    });
    assert.equal(result.ran, false);
    assert.ok(result.violations.some((v) => v.directive === 'script-src-elem' && v.blocked === 'inline'));
    await page.close();
  });
});

describe('IPC', () => {
  test('a command nothing handles is rejected with its name', async () => {
    const page = await openPage();
    const answer = await page.evaluate(async () => {
      const r = await fetch(`${location.origin}/__ipc/${encodeURIComponent('no_such command')}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: '{}',
      });
      return { status: r.status, value: await r.json() };
    });
    assert.deepEqual(answer, { status: 400, value: 'Command no_such command not found' });
    await page.close();
  });

  test('a call from another origin is refused and runs nothing', async () => {
    const target = join(harness.home.appData, 'data', 'intruder.json');
    const args = { path: 'data/intruder.json', data: 'x', options: { baseDir: 14 } };
    for (const headers of [{ Origin: 'http://evil.example' }, { Origin: 'null' }]) {
      const answer = await harness.invoke('plugin:fs|write_text_file', args, headers);
      assert.deepEqual(answer, { status: 400, value: 'Command plugin:fs|write_text_file not allowed by ACL' });
    }
    // Neither Origin nor Referer: refused as well.
    const port = new URL(harness.url).port;
    const bare = await new Promise((resolve, reject) => {
      const req = request(
        { host: '127.0.0.1', port, method: 'POST', path: '/__ipc/export_epub', headers: { 'Content-Type': 'application/json' } },
        (res) => {
          let body = '';
          res.on('data', (d) => (body += d));
          res.on('end', () => resolve({ status: res.statusCode, value: JSON.parse(body) }));
        },
      );
      req.on('error', reject);
      req.end('{"args":{}}');
    });
    assert.deepEqual(bare, { status: 400, value: 'Command export_epub not allowed by ACL' });
    assert.equal(existsSync(target), false);
  });

  test('a body arrives whole however it is sent', async () => {
    const data = 'Größe 📚 '.repeat(200_000);
    const body = Buffer.from(JSON.stringify({ path: 'data/body.txt', data, options: { baseDir: 14 } }));
    // Cut around libsoup's reads of 8 KiB and inside a character of four bytes.
    const cuts = [0, 1, 8191, 8193, 700_001, body.length];
    const pieces = cuts.slice(1).map((end, k) => body.subarray(cuts[k], end));
    const ways = [
      ['announced length, in pieces', { 'Content-Length': body.length }],
      ['chunked, without a length', { 'Transfer-Encoding': 'chunked' }],
    ];
    const target = join(harness.home.appData, 'data', 'body.txt');
    mkdirSync(dirname(target), { recursive: true });
    const port = new URL(harness.url).port;
    for (const [way, headers] of ways) {
      const answer = await new Promise((resolve, reject) => {
        const req = request(
          {
            host: '127.0.0.1',
            port,
            method: 'POST',
            path: `/__ipc/${encodeURIComponent('plugin:fs|write_text_file')}`,
            headers: { 'Content-Type': 'application/json', Origin: harness.origin, ...headers },
          },
          (res) => {
            let text = '';
            res.on('data', (d) => (text += d));
            res.on('end', () => resolve({ status: res.statusCode, value: JSON.parse(text) }));
          },
        );
        req.on('error', reject);
        for (const piece of pieces) req.write(piece);
        req.end();
      });
      assert.deepEqual(answer, { status: 200, value: null }, way);
      assert.equal(readFileSync(target, 'utf8'), data, way);
      rmSync(target);
    }
  });

  test('a body that is not JSON is rejected with a clear text', async () => {
    const answer = await harness.invoke('export_epub', '{not json');
    assert.equal(answer.status, 400);
    assert.match(answer.value, /not valid JSON/);
  });
});

describe("the harness's test controls", () => {
  test("answer only the page's own origin, as IPC calls do", async () => {
    const refusal = { status: 403, value: "the harness's test controls answer only the page's own origin" };
    const strangers = [
      ['a foreign Origin', { Origin: 'http://evil.com' }],
      ['an opaque Origin', { Origin: 'null' }],
      ["an Origin that starts like the page's", { Origin: `${harness.origin}.evil.example` }],
      ['a foreign Referer', { Referer: 'http://evil.com/page.html' }],
      ['neither Origin nor Referer', {}],
    ];
    for (const [name, headers] of strangers) {
      const queued = await fetch(`${harness.origin}/__harness/dialog-answers`, {
        method: 'POST',
        headers,
        body: JSON.stringify(['/etc/cron.d/x']),
      });
      assert.deepEqual({ status: queued.status, value: await queued.json() }, refusal, `dialog answers, ${name}`);
      const opened = await fetch(`${harness.origin}/__harness/opened`, { headers });
      assert.deepEqual({ status: opened.status, value: await opened.json() }, refusal, `opened URLs, ${name}`);
    }
    // Nothing was queued: the next save dialog answers as a cancel.
    assert.deepEqual(await harness.invoke('plugin:dialog|save', { options: {} }), { status: 200, value: null });

    // The page's own Referer stands for its origin, as it does for IPC calls.
    const byReferer = await fetch(`${harness.origin}/__harness/opened`, { headers: { Referer: `${harness.url}index.html` } });
    assert.equal(byReferer.status, 200);
    assert.ok(Array.isArray(await byReferer.json()));
  });
});

describe('bad request paths never break the server', () => {
  // libsoup refuses a request line it cannot parse; every other path that names no asset gets the
  // page itself, as any unknown path does.
  const cases = [
    ['invalid percent-encoding', '/%zz%', 400],
    ['invalid UTF-8 after decoding', '/%ff%fe.js', 200],
    ['an over-long path', '/' + 'a/'.repeat(20000), 200],
    ['dot-dot segments', '/../../etc/passwd', 200],
    ['backslashes', '/assets\\..\\index.html', 200],
  ];
  for (const [name, target, expected] of cases) {
    test(`${name}: ${expected}`, async () => {
      const response = await rawGet(new URL(harness.url).port, target);
      assert.equal(Number(response.split(' ')[1]), expected);
      if (expected === 200) {
        assert.match(response, /content-type: text\/html/i);
        assert.match(response, /<div id="root">/);
      }
      assert.ok(harness.alive(), 'the harness must survive');
    });
  }
});
