// A page stored as HTML in the desktop program: WebKit's parsed documents let named elements stand
// for the document's own members (`<img name="body">`), and a form's fields for the form's, so
// the page must be read by its markup alone; what the editor cannot keep is kept in a copy.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { bookScreens, programSuite, waitFor } from './desktop.mjs';

const HTML =
  '<p>before</p><img name="body"><img name="createElement">' +
  '<form><input name="firstChild"><input name="childNodes"><input name="nodeType">' +
  '<p>INSIDE THE FORM</p></form><p>H<sub>2</sub>O</p><p>after</p>';

describe('a page stored as HTML in the desktop program', () => {
  const program = programSuite();

  test('opens with its text, whatever its elements are named, and is kept as stored', async () => {
    const ui = bookScreens(program.session);
    await ui.createBook('Stored HTML');
    await ui.button('Open Stored HTML');
    const data = join(program.home.appData, 'data');
    const readJson = (...path) => JSON.parse(readFileSync(join(data, ...path), 'utf8'));
    const book = readJson('books.json').find((b) => b.title === 'Stored HTML');
    const folder = join(data, 'content', book.dirName);
    const chapter = readJson('content', book.dirName, 'structure.json').body[0];
    const stored = JSON.stringify(HTML);
    writeFileSync(join(folder, `${chapter.id}.json`), stored);

    await ui.openBook('Stored HTML');
    const notice = await waitFor('the notice', () =>
      program.session.execute(`return document.querySelector('[role="dialog"]')?.textContent ?? null`),
    );
    const text = await ui.manuscriptText();
    for (const words of ['before', 'INSIDE THE FORM', 'H2O', 'after']) {
      assert.ok(text.includes(words), `"${words}" in ${JSON.stringify(text)}`);
    }
    assert.match(notice, /^Page opened in part/);
    assert.match(notice, /"form" elements; "input" elements; "sub" elements/);
    const [copy] = readdirSync(folder).filter((name) => name.startsWith(`${chapter.id}.json.kept-`));
    assert.ok(notice.includes(`in the file "${copy}"`), notice);
    assert.equal(readFileSync(join(folder, copy), 'utf8'), stored);
  });
});
