// Pages kept whole, in Debian's Chromium against the harness: nesting typed in the editor opens
// again as typed, and a page the editor cannot show as stored stays on disk byte for byte, with
// the writer told where.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { bookFiles, eventually, openLibrary } from './editorScreens.mjs';

describe('pages the editor keeps whole', () => {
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

  const dialog = () => page.getByRole('dialog');
  const onDisk = (path) => {
    try {
      return readFileSync(path, 'utf8');
    } catch {
      return '';
    }
  };
  // How many of the given elements stand around the text in the editor.
  const levelsAround = (words, element) =>
    ui.manuscript.getByText(words, { exact: true }).evaluate((node, name) => {
      let levels = 0;
      for (let at = node.parentElement; at; at = at.parentElement) if (at.localName === name) levels++;
      return levels;
    }, element);

  // A chapter added after `added` others, named `title`, with `levels` typed into it.
  async function typeNesting(added, title, levels, first, next) {
    await ui.add('Body', 'Chapter');
    await ui.rename(`Chapter ${added + 2}`, title);
    await ui.manuscript.click();
    await page.keyboard.type(first(1));
    for (let level = 2; level <= levels; level++) await next(level);
  }

  // Leaves the page for another and opens it again, once what was typed last is on disk.
  async function reopen(book, title, last) {
    await eventually(`"${title}" saved`, () => onDisk(book.itemPath(title)).includes(last));
    await ui.openItem('Copyright');
    await page.getByLabel('Pen name').waitFor();
    await ui.openItem(title);
    await ui.manuscript.getByText(last, { exact: true }).waitFor();
  }

  const keptBeside = (book, title, suffix) =>
    readdirSync(book.folder).filter((name) => name.startsWith(`${book.item(title).id}.json${suffix}`));

  test('nesting typed in the editor opens again as typed, with no notice and no copy', async () => {
    await ui.createBook('Nested');
    await ui.openBook('Nested');
    const book = bookFiles(harness.home.appData, 'Nested');
    const pages = [
      // The list of the first report: nine levels, each a list and its item.
      ['Nine levels', 9, 'ul', (level) => (level === 1 ? '- ' : '') + `level ${level}`],
      ['List levels', 20, 'ul', (level) => (level === 1 ? '- ' : '') + `level ${level}`],
      ['Quote levels', 20, 'blockquote', (level) => `> quote ${level}`],
    ];
    for (const [added, [title, levels, element, words]] of pages.entries()) {
      const inList = element === 'ul';
      await typeNesting(added, title, levels, words, async (level) => {
        await page.keyboard.press('Enter');
        if (inList) await page.keyboard.press('Tab');
        await page.keyboard.type(words(level));
      });
      const last = words(levels).replace(/^> /, '');
      await reopen(book, title, last);
      assert.equal(await levelsAround(last, element), levels, `"${title}" reopens ${levels} deep`);
      assert.equal(await dialog().count(), 0, `no notice for "${title}"`);
      assert.deepEqual(keptBeside(book, title, '.kept-'), []);
    }
    await ui.backToLibrary();
    ui.noErrors();
  });

  test('a stored HTML page and a cut-off page stay on disk byte for byte after two saves', async () => {
    const html =
      '<p>H<sub>2</sub>O</p><dl><dt>TERM</dt><dd>MEANING</dd></dl>' +
      '<form><input name="firstChild"><input name="childNodes"><input name="nodeType">' +
      '<p>INSIDE THE FORM</p></form>';
    const cutOff =
      '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"SIX MONTHS OF WORK';
    // Each page as stored, what it shows, the notice and the copy it names.
    const pages = [
      [
        'Imported',
        JSON.stringify(html),
        ['H2O', 'MEANING', 'INSIDE THE FORM'],
        'Page opened in part',
        '.kept-',
      ],
      ['Cut off', cutOff, [], 'Page file could not be read', '.damaged-'],
    ];
    await ui.reload();
    await ui.createBook('Stored pages');
    const book = bookFiles(harness.home.appData, 'Stored pages');
    const outline = book.structure();
    // After the book's own first chapter, which opens with the book.
    const added = pages.map(([title]) => ({ id: crypto.randomUUID(), type: 'chapter', title, content: '' }));
    outline.body.push(...added);
    writeFileSync(book.structurePath, JSON.stringify(outline));
    pages.forEach(([, stored], i) => writeFileSync(join(book.folder, `${added[i].id}.json`), stored));
    await ui.openBook('Stored pages');
    await ui.manuscript.waitFor();

    for (const [title, stored, shown, notice, suffix] of pages) {
      await ui.openItem(title);
      const told = page.getByRole('dialog', { name: notice });
      await told.waitFor();
      const [copy] = keptBeside(book, title, suffix);
      assert.ok(copy, `"${title}" is kept`);
      assert.match(await told.textContent(), new RegExp(`in the file "${copy.replace(/[.]/g, '\\.')}"`));
      if (title === 'Imported') assert.match(await told.textContent(), /"sub" elements; "dl" elements/);
      await told.getByRole('button', { name: 'OK' }).click();
      for (const words of shown) await ui.manuscript.getByText(words).waitFor();

      for (const typed of [' First save.', ' Second save.']) {
        await ui.manuscript.locator('p').first().click();
        await page.keyboard.press('End');
        await page.keyboard.type(typed);
        await eventually(`"${title}" saved`, () => onDisk(book.itemPath(title)).includes(typed));
      }
      assert.deepEqual(keptBeside(book, title, suffix), [copy]);
      assert.equal(readFileSync(join(book.folder, copy), 'utf8'), stored, `"${title}" on disk as stored`);
    }
    await ui.backToLibrary();
    ui.noErrors();
  });
});
