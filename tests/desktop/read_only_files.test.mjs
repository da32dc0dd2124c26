// Files the writer may not write stay as they are: the program, run as the ordinary user nobody,
// refuses to replace a read-only file or another user's file with the system's own text, for the
// file commands and the EPUB export alike.
import assert from 'node:assert/strict';
import { chmodSync, chownSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { programBinary, programSuite, newSession, startCall } from './desktop.mjs';

const NOBODY = 65534;
const asRoot = process.getuid() === 0;
const DENIED = 'Permission denied (os error 13)';

// Every file and folder below `path`, and `path` itself, given to nobody.
function giveToNobody(path) {
  chownSync(path, NOBODY, NOBODY);
  if (!statSync(path).isDirectory()) return;
  for (const name of readdirSync(path)) giveToNobody(join(path, name));
}

const book = (path) => ({
  args: {
    title: 'Locked',
    author: 'A. Writer',
    structure: { front: [], body: [{ title: 'One', content: '<p>new text</p>' }], back: [] },
    path,
    settings: {},
  },
});

describe('files the writer may not write', { skip: !asRoot && 'needs root, to run the program as the user nobody and hand it another user\'s files' }, () => {
  const program = programSuite({ session: false });
  let bin;
  let documents;

  before(async () => {
    // The program and its folders readable by nobody, wherever the build lies.
    bin = mkdtempSync(join(tmpdir(), 'tomeweave-as-nobody-'));
    chmodSync(bin, 0o755);
    copyFileSync(programBinary(), join(bin, 'tomeweave'));
    chmodSync(join(bin, 'tomeweave'), 0o755);
    const wrapper = join(bin, 'tomeweave-as-nobody');
    writeFileSync(
      wrapper,
      `#!/bin/sh\nexec setpriv --reuid=${NOBODY} --regid=${NOBODY} --clear-groups -- '${join(bin, 'tomeweave')}' "$@"\n`,
      { mode: 0o755 },
    );

    documents = join(program.home.home, 'Documents');
    mkdirSync(documents);
    giveToNobody(program.home.home);
    for (const [name, text, owner, mode] of [
      ['locked.json', 'locked text', NOBODY, 0o444],
      ['roots.json', "root's text", 0, 0o644],
      ['locked.epub', 'locked book', NOBODY, 0o444],
      ['roots.epub', "root's book", 0, 0o644],
    ]) {
      writeFileSync(join(documents, name), text);
      chownSync(join(documents, name), owner, owner);
      chmodSync(join(documents, name), mode);
    }
    program.session = await newSession(program.driver, { binary: wrapper });
  });

  after(() => bin && rmSync(bin, { recursive: true, force: true }));

  test('runs as nobody', () => {
    const uids = program.driver.programs().map((pid) => {
      try {
        return Number(/^Uid:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
      } catch {
        return null;
      }
    });
    assert.ok(uids.includes(NOBODY), `no process of the program runs as nobody: ${uids}`);
  });

  const cases = [
    { name: 'write_text_file over a read-only file', command: 'plugin:fs|write_text_file', file: 'locked.json', args: (p) => ({ path: p, data: 'new text' }), error: (p) => `failed to write file ${p}: ${DENIED}` },
    { name: 'write_file over a read-only file', command: 'plugin:fs|write_file', file: 'locked.json', args: (p) => ({ path: p, data: [110, 101, 119] }), error: (p) => `failed to write file ${p}: ${DENIED}` },
    { name: "write_text_file over another user's file", command: 'plugin:fs|write_text_file', file: 'roots.json', args: (p) => ({ path: p, data: 'new text' }), error: (p) => `failed to write file ${p}: ${DENIED}` },
    { name: "write_file over another user's file", command: 'plugin:fs|write_file', file: 'roots.json', args: (p) => ({ path: p, data: [110, 101, 119] }), error: (p) => `failed to write file ${p}: ${DENIED}` },
    { name: 'export_epub over a read-only file', command: 'export_epub', file: 'locked.epub', args: book, error: () => DENIED },
    { name: "export_epub over another user's file", command: 'export_epub', file: 'roots.epub', args: book, error: () => DENIED },
  ];
  for (const c of cases) {
    test(`${c.name} is refused and the file stays as it was`, async () => {
      const path = join(documents, c.file);
      const before = { text: readFileSync(path, 'utf8'), stat: statSync(path) };
      const answer = await (await startCall(program.session, c.command, c.args(path))).answer();
      assert.deepEqual(answer, { status: 400, value: c.error(path) });
      const now = statSync(path);
      assert.equal(readFileSync(path, 'utf8'), before.text);
      assert.deepEqual([now.ino, now.uid, now.mode], [before.stat.ino, before.stat.uid, before.stat.mode]);
      assert.deepEqual(readdirSync(documents).filter((n) => n.includes('.tmp-')), []);
    });
  }

  test('a file the writer may write is still replaced whole', async () => {
    const path = join(documents, 'open.json');
    writeFileSync(path, 'old text');
    chownSync(path, NOBODY, NOBODY);
    const answer = await (await startCall(program.session, 'plugin:fs|write_text_file', { path, data: 'new text' })).answer();
    assert.deepEqual(answer, { status: 200, value: null });
    assert.equal(readFileSync(path, 'utf8'), 'new text');
    assert.equal(statSync(path).uid, NOBODY);
  });
});
