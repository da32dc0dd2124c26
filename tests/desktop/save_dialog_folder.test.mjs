// Where the desktop program's save dialog starts when the page names only a file, as the EPUB
// exporter does with "<title>.epub": in the folder the writer saved to last in this run, else in
// the Documents folder; never in the folder the program was started from.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { programSuite, startCall, windowTitled, xKeys, xType } from './desktop.mjs';

describe('the save dialog of a bare file name', () => {
  const program = programSuite();
  let documents;
  let exports;
  let pictures;

  before(() => {
    documents = join(program.home.home, 'Documents');
    exports = join(program.home.home, 'Exports');
    pictures = join(program.home.home, 'Pictures');
    for (const folder of [documents, exports, pictures]) mkdirSync(folder);
  });

  // Opens a save dialog with the default path, answers it with `typed` (a whole path) or as it
  // stands, and resolves to the picked path.
  let dialogs = 0;
  async function save(defaultPath, typed) {
    const title = `Save ${++dialogs}`;
    const call = await startCall(program.session, 'plugin:dialog|save', { options: { title, defaultPath } });
    const dialog = await windowTitled(program.display.display, title);
    if (typed) {
      await xKeys(program.display.display, dialog.id, 'ctrl+a');
      await xType(program.display.display, dialog.id, typed);
    }
    await xKeys(program.display.display, dialog.id, 'Return');
    const answer = await call.answer();
    assert.equal(answer.status, 200, JSON.stringify(answer));
    return answer.value;
  }

  test('starts in the Documents folder before anything was saved', async () => {
    assert.equal(await save('First Book.epub'), join(documents, 'First Book.epub'));
  });

  test('starts in the folder saved to last', async () => {
    assert.equal(await save('Second.epub', join(exports, 'Second.epub')), join(exports, 'Second.epub'));
    assert.equal(await save('Third.epub'), join(exports, 'Third.epub'));
  });

  test('a default path with its folder keeps that folder', async () => {
    assert.equal(await save(join(pictures, 'Cover Book.epub')), join(pictures, 'Cover Book.epub'));
  });
});
