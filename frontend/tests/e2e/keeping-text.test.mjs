// The writer's text is never lost, in Debian's Chromium against the harness: pages the editor cannot
// show as stored, a library index that does not parse, and a disk that fills up and frees again.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { fillUp, isRoot, NOT_ROOT } from '../../../tests/lib/fullDisk.mjs';
import { makeHome } from '../../../tests/lib/harness.mjs';
import { bookFiles, eventually, openLibrary, readJson, textOf } from './editorScreens.mjs';

const text = (value, marks) => ({ type: 'text', text: value, ...(marks && { marks }) });
const p = (...content) => ({ type: 'paragraph', content });
const doc = (...content) => ({ type: 'doc', content });
const codeBlock = { type: 'codeBlock', attrs: { language: 'js' }, content: [text('let sea = 1;')] };

const DEPTH = 5000;
const deepQuotes =
  `{"type":"doc","content":[${JSON.stringify(p(text('Above the quotes.')))},` +
  '{"type":"blockquote","content":['.repeat(DEPTH) +
  JSON.stringify(p(text('Deep down.'))) +
  ']}'.repeat(DEPTH) +
  ']}';

// Each page as stored, the text it shows, and whether the editor tells of a kept copy.
const PAGES = [
  ['Code', JSON.stringify(doc(p(text('Before the code.')), codeBlock)), 'let sea = 1;', false],
  ['Highlight', JSON.stringify(doc(p(text('Marked words.', [{ type: 'highlight' }])))), 'Marked words.', true],
  ['Empty text', JSON.stringify(doc(p(text(''), text('Still here.')))), 'Still here.', false],
  ['Deep quotes', deepQuotes, 'Deep down.', true],
];

describe('pages and files that do not read as expected', () => {
  let harness;
  let browser;
  let page;
  let ui;

  before(async () => {
    ({ harness, browser, page, ui } = await openLibrary());
  });

  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('a page the editor cannot show as stored opens with its text; what it leaves out is kept', async () => {
    await ui.createBook('Odd pages');
    const book = bookFiles(harness.home.appData, 'Odd pages');
    const outline = book.structure();
    outline.body = PAGES.map(([title]) => ({ id: crypto.randomUUID(), type: 'chapter', title, content: '' }));
    writeFileSync(book.structurePath, JSON.stringify(outline));
    PAGES.forEach(([, stored], i) => writeFileSync(join(book.folder, `${outline.body[i].id}.json`), stored));
    await ui.openBook('Odd pages');

    for (const [title, stored, shown, told] of PAGES) {
      const path = book.itemPath(title);
      await ui.openItem(title);
      await ui.manuscript.getByText(shown).waitFor();
      const copyName = `${book.item(title).id}.json.kept-`;
      const kept = () => readdirSync(book.folder).filter((name) => name.startsWith(copyName));
      if (told) {
        const dialog = page.getByRole('dialog', { name: 'Page opened in part' });
        await dialog.waitFor();
        assert.deepEqual(kept().length, 1, `one copy of "${title}"`);
        assert.match(await dialog.textContent(), new RegExp(`in the file "${kept()[0]}"`));
        await dialog.getByRole('button', { name: 'OK' }).click();
      } else {
        assert.deepEqual(kept(), []);
      }
      assert.equal(readFileSync(path, 'utf8'), stored, `"${title}" is not written before the writer types`);

      await ui.manuscript.locator('p').first().click();
      await page.keyboard.press('End');
      await page.keyboard.type(' Typed after.');
      // The stored text of the deep page is too deep to walk here; what the editor saves is not.
      const saved = await eventually(
        `"${title}" saved`,
        () => readFileSync(path, 'utf8').includes('Typed after.') && readJson(path),
      );
      assert.ok(textOf(saved).includes(shown), `"${title}" keeps "${shown}"`);
      if (title === 'Code') assert.deepEqual(saved.content[1], codeBlock);
      if (told) assert.equal(readFileSync(join(book.folder, kept()[0]), 'utf8'), stored);
    }
    await ui.backToLibrary();
    ui.noErrors();
  });

  test('a library index that does not parse is kept beside the one a new book writes', async () => {
    const index = join(harness.home.appData, 'data', 'books.json');
    const books = readJson(index);
    const damaged = `${JSON.stringify(books, null, 2).slice(0, -2)},\n]`;
    writeFileSync(index, damaged);
    rmSync(`${index}.backup`, { force: true });
    await ui.reload();
    await page.getByText('No books yet', { exact: false }).waitFor();
    await ui.createBook('After the damage');
    const data = join(harness.home.appData, 'data');
    const [copy] = readdirSync(data).filter((name) => name.startsWith('books.json.damaged-'));
    assert.ok(copy, 'the damaged index is kept');
    assert.equal(readFileSync(join(data, copy), 'utf8'), damaged);
    assert.deepEqual(readJson(index).map((b) => b.title), ['After the damage']);
    ui.noErrors();
  });
});

describe('a disk that fills up', () => {
  const home = makeHome();
  let mounted = false;
  let harness;
  let browser;

  after(async () => {
    await browser?.close();
    if (harness?.alive()) {
      const exited = new Promise((resolve) => harness.child.once('exit', resolve));
      process.kill(harness.child.pid, 'SIGTERM');
      await exited;
    }
    if (mounted) execFileSync('umount', [home.appData]);
    home.remove();
  });

  test(
    'text typed and a chapter added while it is full reach it once there is room, pages left or not',
    { skip: isRoot ? false : NOT_ROOT },
    async () => {
      mkdirSync(home.appData, { recursive: true });
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=4m', 'tomeweave-test', home.appData]);
      mounted = true;
      let page;
      let ui;
      ({ harness, browser, page, ui } = await openLibrary({ home }));
      const notSaved = page.getByRole('status').filter({ hasText: 'Not saved' });
      await ui.createBook('Full');
      await ui.openBook('Full');
      const book = bookFiles(home.appData, 'Full');
      await ui.manuscript.click();
      await page.keyboard.type('Saved before.');
      await eventually('the first save', () => textOf(book.content('Chapter 1')) === 'Saved before.');

      const filler = join(home.appData, 'filler');
      fillUp(filler);

      await page.keyboard.type(' Typed on a full disk.');
      await notSaved.waitFor();
      await ui.add('Body', 'Chapter');
      await ui.manuscript.click();
      await page.keyboard.type('The second chapter.');
      await ui.openItem('Chapter 1');
      await ui.manuscript.getByText('Saved before. Typed on a full disk.').waitFor();
      await ui.backToLibrary();
      await ui.openBook('Full');
      await ui.sidebar.getByRole('button', { name: 'Chapter 2', exact: true }).waitFor();
      await notSaved.waitFor();
      await ui.openItem('Chapter 2');
      await ui.manuscript.getByText('The second chapter.').waitFor();
      await ui.backToLibrary();
      assert.equal(textOf(book.content('Chapter 1')), 'Saved before.');
      assert.equal(book.structure().body.length, 1);

      rmSync(filler);
      // Nothing is typed any more: the writes that wait are tried again by themselves.
      await eventually(
        'every change on disk',
        () =>
          book.structure().body.length === 2 &&
          textOf(book.content('Chapter 1')) === 'Saved before. Typed on a full disk.' &&
          textOf(book.content('Chapter 2')) === 'The second chapter.',
        90000,
      );
      await ui.reload();
      await ui.openBook('Full');
      await ui.openItem('Chapter 2');
      await ui.manuscript.getByText('The second chapter.').waitFor();
      assert.equal(await notSaved.count(), 0);
      ui.noErrors();
    },
  );
});
