// The native dialogs the dialog plugin opens on GTK, answered from the keyboard under Xvfb.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { programSuite, startCall, windowTitled, xKeys } from './desktop.mjs';

describe('native dialogs', () => {
  const program = programSuite();
  let outside;

  before(() => {
    // A folder outside every scope of the file commands: only a dialog pick opens it.
    outside = join(program.home.home, 'manuscripts');
    mkdirSync(outside);
  });

  test('the save dialog answers the picked path, which the page may then write', async () => {
    const target = join(outside, 'draft.json');
    const call = await startCall(program.session, 'plugin:dialog|save', {
      options: { title: 'Save the book', defaultPath: target, filters: [{ name: 'Book', extensions: ['json'] }] },
    });
    const dialog = await windowTitled(program.display.display, 'Save the book');
    await xKeys(program.display.display, dialog.id, 'Return');
    assert.deepEqual(await call.answer(), { status: 200, value: target });

    const write = await startCall(program.session, 'plugin:fs|write_text_file', { path: target, data: 'the book' });
    assert.equal((await write.answer()).status, 200);
    assert.equal(readFileSync(target, 'utf8'), 'the book');
  });

  const messages = [
    { name: 'confirm, accepted with Return', command: 'confirm', keys: ['Return'], value: true },
    { name: 'confirm, dismissed with Escape', command: 'confirm', keys: ['Escape'], value: false },
    { name: 'ask, accepted with Return', command: 'ask', keys: ['Return'], value: true },
    { name: 'message, closed with Return', command: 'message', keys: ['Return'], value: 'Ok' },
  ];
  for (const m of messages) {
    test(`a message dialog: ${m.name}`, async () => {
      const title = `Question ${m.command} ${m.keys[0]}`;
      const call = await startCall(program.session, `plugin:dialog|${m.command}`, { message: 'Delete the chapter?', title, kind: 'warning' });
      const dialog = await windowTitled(program.display.display, title);
      await xKeys(program.display.display, dialog.id, ...m.keys);
      assert.deepEqual(await call.answer(), { status: 200, value: m.value });
    });
  }

  test('a cancelled open dialog answers null and opens nothing to the page', async () => {
    const call = await startCall(program.session, 'plugin:dialog|open', { options: { title: 'Open a book', defaultPath: outside } });
    const dialog = await windowTitled(program.display.display, 'Open a book');
    await xKeys(program.display.display, dialog.id, 'Escape');
    assert.deepEqual(await call.answer(), { status: 200, value: null });

    const other = join(outside, 'other.json');
    const write = await (await startCall(program.session, 'plugin:fs|write_text_file', { path: other, data: 'x' })).answer();
    assert.equal(write.status, 400);
    assert.match(write.value, /^forbidden path: /);
    assert.equal(existsSync(other), false);
  });
});
