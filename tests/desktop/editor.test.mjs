// The editor screen in the desktop program: a paragraph typed in the window is on disk and back on
// screen when the book is opened again.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { bookScreens, programSuite, waitFor } from './desktop.mjs';

describe('the editor in the desktop program', () => {
  const program = programSuite();

  test('a paragraph typed in the window is there after going back and opening the book again', async () => {
    const ui = bookScreens(program.session);
    await ui.createBook('Desktop Draft');
    await ui.openBook('Desktop Draft');

    const text = 'Written in the window, saved on disk.';
    const manuscript = await ui.manuscript();
    await program.session.click(manuscript);
    await ui.type(manuscript, text);
    await waitFor('the typed text', async () => (await ui.manuscriptText()) === text);
    await program.session.click(await ui.button('Back to Library'));

    await ui.openBook('Desktop Draft');
    await waitFor('the text after reopening', async () => (await ui.manuscriptText()) === text);

    const data = join(program.home.appData, 'data');
    const readJson = (...path) => JSON.parse(readFileSync(join(data, ...path), 'utf8'));
    const book = readJson('books.json').find((b) => b.title === 'Desktop Draft');
    const structure = readJson('content', book.dirName, 'structure.json');
    const stored = readJson('content', book.dirName, `${structure.body[0].id}.json`);
    assert.deepEqual(stored.content[0], {
      type: 'paragraph',
      attrs: { textAlign: null },
      content: [{ type: 'text', text }],
    });
  });
});
