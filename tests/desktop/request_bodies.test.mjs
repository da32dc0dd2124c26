// Call bodies of every size reach the desktop program's host whole: around the piece the scheme
// handler reads at a time, and past the room it makes at once for a large body.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { programSuite } from './desktop.mjs';

const PIECE = 64 * 1024;
const RESERVE = 16 * 1024 * 1024;

describe('call bodies', () => {
  const program = programSuite();
  let documents;

  before(() => {
    documents = join(program.home.home, 'Documents');
    mkdirSync(documents);
  });

  // A write_text_file call whose JSON body is exactly `size` bytes; resolves to the data it sent.
  const write = (path, size) =>
    program.session.executeAsync(
      `const [path, size] = arguments;
       const done = arguments[arguments.length - 1];
       const overhead = JSON.stringify({ path, data: '' }).length;
       const data = '0123456789'.repeat(Math.ceil(size / 10)).slice(0, size - overhead);
       const body = new TextEncoder().encode(JSON.stringify({ path, data }));
       fetch(location.origin + '/__ipc/' + encodeURIComponent('plugin:fs|write_text_file'), {
         method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
       }).then((r) => done({ status: r.status, sent: body.length, data: data.length }),
               (e) => done({ error: String(e) }));`,
      path,
      size,
    );

  const digits = (length) => '0123456789'.repeat(Math.ceil(length / 10)).slice(0, length);

  for (const size of [200, PIECE - 1, PIECE, PIECE + 1, 3 * PIECE, RESERVE + 1]) {
    test(`a body of ${size} bytes`, async () => {
      const path = join(documents, `body-${size}.txt`);
      const answer = await write(path, size);
      assert.equal(answer.status, 200, JSON.stringify(answer));
      assert.equal(answer.sent, size);
      const written = readFileSync(path, 'utf8');
      assert.equal(written.length, answer.data);
      const sha256 = (text) => createHash('sha256').update(text).digest('hex');
      assert.equal(sha256(written), sha256(digits(answer.data)));
    });
  }
});
