// The harness's connections: every one is closed once answered, callers that connect while an
// export holds the main thread wait for it instead of being turned away, and running out of
// descriptors to idle callers stops it only until they go.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { test } from 'node:test';

import { longBook, startHarness } from '../lib/harness.mjs';
import { startNewsletterPeer } from '../lib/newsletterPeer.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One HTTP/1.1 request on a connection of its own, kept alive as curl and browsers ask; like curl,
// the client closes the connection once the answer is in. Resolves to the status of the answer, or
// to the error that ended the connection first.
function exchange(port, { method = 'GET', path = '/', headers = {}, body = '' } = {}, timeout = 20000) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    let buffer = Buffer.alloc(0);
    const done = (outcome) => {
      clearTimeout(timer);
      socket.destroy();
      resolve(outcome);
    };
    const timer = setTimeout(() => done({ error: 'no answer in time' }), timeout);
    socket.on('connect', () => {
      const lines = [`${method} ${path} HTTP/1.1`, `Host: 127.0.0.1:${port}`, `Content-Length: ${Buffer.byteLength(body)}`];
      for (const [name, value] of Object.entries(headers)) lines.push(`${name}: ${value}`);
      socket.write(lines.join('\r\n') + '\r\n\r\n' + body);
    });
    socket.on('data', (data) => {
      buffer = Buffer.concat([buffer, data]);
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = buffer.subarray(0, end).toString('latin1');
      const length = Number(/\r\ncontent-length: *(\d+)/i.exec(head)?.[1] ?? 0);
      if (buffer.length >= end + 4 + length) done({ status: Number(head.split(' ')[1]) });
    });
    socket.on('error', (e) => done({ error: e.code ?? e.message }));
    socket.on('close', () => done({ error: 'closed without an answer' }));
  });
}

async function waitFor(what, probe, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!probe()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

test('2,000 requests on fresh connections under a limit of 256 open files are all answered and leave no socket behind', async () => {
  const harness = await startHarness({ openFiles: 256 });
  try {
    const port = new URL(harness.url).port;
    const own = { Origin: harness.origin };
    const requests = [
      { path: '/index.html' },
      { method: 'POST', path: `/__ipc/${encodeURIComponent('plugin:app|version')}`, headers: { ...own, 'Content-Type': 'application/json' }, body: '{}' },
      { path: '/__harness/opened', headers: own },
    ];
    const before = harness.sockets();
    const failures = [];
    let next = 0;
    // A few callers at a time, each starting its next request when the last one is answered; the
    // first failure ends the run (once the harness stops accepting, every later request would wait
    // out its time).
    await Promise.all(Array.from({ length: 8 }, async () => {
      while (next < 2000 && failures.length === 0) {
        const n = next++;
        const outcome = await exchange(port, requests[n % requests.length], 5000);
        if (outcome.status !== 200) failures.push({ n, ...outcome });
      }
    }));
    assert.deepEqual(failures, [], `failed after ${next} of 2000 requests`);
    await waitFor(`the harness to hold ${before} sockets again (now ${harness.sockets()})`, () => harness.sockets() === before);
    assert.ok(harness.alive());
  } finally {
    await harness.stop();
  }
});

// Starts a long export and resolves once it holds the host's main thread. `answered()` tells
// whether the export has ended; `exporting` is its answer.
async function holdHost(harness) {
  const port = new URL(harness.url).port;
  const target = join(harness.home.home, 'long.epub');
  await harness.dialogAnswers([target]);
  assert.equal((await harness.invoke('plugin:dialog|save', { options: {} })).status, 200);

  let exportAnswered = false;
  const exporting = harness.invoke('export_epub', longBook(target, 30000)).then((answer) => {
    exportAnswered = true;
    return answer;
  });
  // The host is in the export once a small request waits: before that it is still reading the book.
  for (;;) {
    const probe = exchange(port, { path: '/index.html' });
    const answered = await Promise.race([probe.then(() => true), sleep(150).then(() => false)]);
    assert.equal(exportAnswered, false, 'the export ended before the host was seen busy with it');
    if (!answered) break;
  }
  return { exporting, answered: () => exportAnswered };
}

test('500 connections made while an export holds the host are each answered once', async () => {
  const harness = await startHarness();
  try {
    const port = new URL(harness.url).port;
    const { exporting, answered } = await holdHost(harness);

    const call = {
      method: 'POST',
      path: `/__ipc/${encodeURIComponent('plugin:app|version')}`,
      headers: { Origin: harness.origin, 'Content-Type': 'application/json' },
      body: '{}',
    };
    const calls = Array.from({ length: 500 }, () => exchange(port, call, 60000));
    assert.equal(answered(), false, 'the export ended before the 500 connections were made');

    assert.deepEqual(await exporting, { status: 200, value: null });
    const outcomes = await Promise.all(calls);
    const unanswered = outcomes.filter((o) => o.status !== 200);
    assert.deepEqual(unanswered.slice(0, 5), [], `${unanswered.length} of 500 calls were not answered`);
  } finally {
    await harness.stop();
  }
});

// Connections that send nothing; each notes when the harness closed it.
async function idleConnections(port, count) {
  const connections = await Promise.all(Array.from({ length: count }, () => new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    const connection = { socket, closedByHarness: false };
    socket.once('connect', () => resolve(connection));
    socket.once('error', reject);
    socket.once('end', () => {
      connection.closedByHarness = true;
      socket.destroy();
    });
  })));
  return connections;
}

for (const callers of ['close them', 'keep them open']) {
  test(`400 idle connections exhaust a limit of 256 open files; once the callers ${callers}, the harness answers again`, async () => {
    const harness = await startHarness({ openFiles: 256 });
    const connections = [];
    try {
      const port = new URL(harness.url).port;
      const before = harness.sockets();
      connections.push(...(await idleConnections(port, 400)));
      const descriptors = () => readdirSync(`/proc/${harness.child.pid}/fd`).length;
      await waitFor(`the harness to run out of descriptors (${descriptors()} open)`, () => descriptors() >= 256, 30000);
      if (callers === 'close them') for (const c of connections) c.socket.destroy();

      const outcome = await exchange(port, { path: '/index.html' }, 90000);
      assert.deepEqual(outcome, { status: 200 });
      if (callers === 'keep them open') {
        const open = () => connections.filter((c) => !c.closedByHarness).length;
        await waitFor(`the harness to close the idle connections (${open()} open)`, () => open() === 0, 90000);
      }
      await waitFor(`the harness to hold ${before} sockets again (now ${harness.sockets()})`, () => harness.sockets() === before, 30000);
      assert.deepEqual(await exchange(port, { path: '/index.html' }), { status: 200 });
    } finally {
      for (const c of connections) c.socket.destroy();
      await harness.stop();
    }
  });
}

// Only a caller that sends nothing counts as idle: one waiting for its answer does not, also when
// its whole request was already waiting when the harness took the connection.
for (const when of ['at once', 'while an export holds the host']) {
  test(`a call whose answer takes longer than the idle limit is still answered, sent ${when}`, async () => {
    const peer = await startNewsletterPeer({ 'slow@example.com': { status: 201, delay_ms: 14000 } });
    const harness = await startHarness({ env: peer.env });
    try {
      const port = new URL(harness.url).port;
      const held = when === 'at once' ? null : await holdHost(harness);
      const call = exchange(port, {
        method: 'POST',
        path: `/__ipc/${encodeURIComponent('subscribe_newsletter')}`,
        headers: { Origin: harness.origin, 'Content-Type': 'application/json' },
        body: JSON.stringify({ args: { email: 'slow@example.com' } }),
      }, 120000);
      if (held) assert.deepEqual(await held.exporting, { status: 200, value: null });
      assert.deepEqual(await call, { status: 200 });
    } finally {
      await harness.stop();
      await peer.stop();
    }
  });
}
