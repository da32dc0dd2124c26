// A book written in the desktop program's window, and a stored one whose HTML names things as the
// page's own members, exported through the program's own save dialog, answered from the keyboard
// under Xvfb: epubcheck passes the files, and the stored book's text is all there.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';
import { describe, test } from 'node:test';

import { PNG, TRICKY_PAGES, assertInOrder, entry, epubcheck, storeBook } from '../../frontend/tests/e2e/exportBook.mjs';
import { bookScreens, mainWindow, programSuite, viewable, waitFor, windowsNamed, xKeys } from './desktop.mjs';

const run = promisify(execFile);
const ENTER = '\uE007';

const STORED = {
  id: '3c5b1f0e-7d2a-4e9b-8f61-5a0c9d2e4b17',
  title: 'Named Things',
  subtitle: '',
  author: 'Ada Harbour',
  coverColor: '#b45309',
  lastModified: 0,
  dirName: '3c5b1f0e-7d2a-4e9b-8f61-5a0c9d2e4b17-named_things',
  lastEdited: '1970-01-01T00:00:00.000Z',
};
// The book opens at its first chapter: an ordinary one, so that no notice of a page the editor
// cannot show whole stands over the window when the export starts.
const OPENING = {
  item: { id: 'i-opening', type: 'chapter', title: 'Opening', content: '' },
  content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'It begins.' }] }] },
};
const STORED_CHAPTERS = TRICKY_PAGES.map(({ title, content, texts }, i) => ({
  item: { id: `i-${i}`, type: 'chapter', title, content: '' },
  content,
  texts,
}));
const CHAPTERS = [OPENING, ...STORED_CHAPTERS];

describe('the export in the desktop program', () => {
  const program = programSuite({
    env: ({ home }) => {
      const structure = { front: [], body: CHAPTERS.map(({ item }) => item), back: [], research: [] };
      storeBook(home.appData, STORED, structure, Object.fromEntries(CHAPTERS.map((c) => [c.item.id, c.content])));
      return {};
    },
  });

  // The save dialog is a second window of the program's name, beside the 800×600 main window.
  async function answerSaveDialog(main, path) {
    const env = { ...process.env, DISPLAY: program.display.display };
    const dialog = await waitFor('the save dialog', async () => {
      const windows = await windowsNamed(program.display.display, 'Tomeweave').catch(() => []);
      for (const w of windows.filter((w) => w.id !== main.id && w.width > 100 && w.height > 100)) {
        if (await viewable(program.display.display, w.id)) return w;
      }
      return null;
    });
    await xKeys(program.display.display, dialog.id, 'ctrl+a');
    await run('xdotool', ['type', '--delay', '20', path], { env });
    await xKeys(program.display.display, dialog.id, 'Return');
  }

  // Runs the export dialog's action into `target` and waits for the export to end without a failure.
  async function exportTo(target) {
    const { button } = bookScreens(program.session);
    const main = await mainWindow(program.display.display);
    mkdirSync(dirname(target), { recursive: true });
    await program.session.click(await button('Export EPUB'));
    await answerSaveDialog(main, target);
    const exporting = () => program.session.execute(`return document.querySelector('[role="progressbar"]') !== null`);
    const dialogs = () =>
      program.session.execute(`return [...document.querySelectorAll('[role="dialog"]')].map((d) => d.textContent).join('\\n')`);
    const { shown } = await waitFor('the export to end', async () => {
      const text = await dialogs();
      return /Export failed/.test(text) || (existsSync(target) && !(await exporting())) ? { shown: text } : null;
    });
    assert.doesNotMatch(shown, /Export failed/);
  }

  test('a written book goes through the save dialog to an EPUB that epubcheck passes', async () => {
    const { element, button, type, manuscript: findManuscript, createBook, openBook } = bookScreens(program.session);
    const click = async (name) => program.session.click(await button(name));
    const field = (label) => element(`//label[normalize-space()='${label}']/following-sibling::input[1]`);
    const pictures = join(program.home.home, 'Pictures');
    mkdirSync(pictures);
    writeFileSync(join(pictures, 'cover.png'), PNG);

    await createBook('Desktop Ledger');
    await openBook('Desktop Ledger');

    const manuscript = await findManuscript();
    await program.session.click(manuscript);
    await program.session.click(await element("//select[@aria-label='Text style']/option[normalize-space()='Heading 2']"));
    await type(manuscript, `The Harbour${ENTER}It was `);
    for (const [mark, words] of [
      ['Underline', 'grey'],
      ['Strikethrough', 'calm'],
    ]) {
      await click(mark);
      await type(manuscript, words);
      await click(mark);
      await type(manuscript, ' and ');
    }
    await type(manuscript, `late.${ENTER}`);
    await click('Bullet list');
    await type(manuscript, `rope${ENTER}${ENTER}`);
    await click('Scene break');
    await type(manuscript, 'After the break.');
    await click('Insert table');
    await type(manuscript, 'Tide');
    // Out of the table, onto the empty line the editor keeps below it.
    await program.session.click(await element("//*[@aria-label='Manuscript text']/p[last()]"));
    await type(await element("//div[@role='toolbar']//input[@type='file']"), join(pictures, 'cover.png'));
    await element("//*[@aria-label='Manuscript text']//img");

    await program.session.click(await element("//aside//button[normalize-space()='Copyright']"));
    await type(await field('Pen name'), 'Mara Quill');
    await type(await field('EPUB ISBN'), '978-0-00-000000-1');

    await click('Export');
    await program.session.click(await element("//label[normalize-space()='Include title page']/input"));
    await type(await element("//div[@role='dialog']//input[@type='file']"), join(pictures, 'cover.png'));
    await element("//img[@alt='Cover preview']");
    const target = join(program.home.home, 'Exports', 'desktop-ledger.epub');
    await exportTo(target);

    const { findings, output } = epubcheck(target);
    assert.deepEqual(findings, [], output);
    const opf = entry(target, 'OEBPS/content.opf');
    assert.match(opf, /<dc:creator[^>]*>Mara Quill<\/dc:creator>/);
    assert.match(opf, /<spine[^>]*>\s*<itemref idref="id_front_1\.xhtml"\/>/);
    assert.match(opf, /<item media-type="image\/png" id="[^"]+" href="images\/cover\.png"\/>/);
    assert.match(entry(target, 'OEBPS/front_1.xhtml'), /<div class="title-page"/);
    const chapter = entry(target, 'OEBPS/chapter_4.xhtml');
    assert.match(chapter, /<span style="text-decoration: underline;">grey<\/span>/);
    assert.match(chapter, /<span style="text-decoration: line-through;">calm<\/span>/);
    assert.match(chapter, /<img src="data:image\/png;base64,/);
  });

  test('a stored chapter exports whole whatever its HTML names, and epubcheck passes the file', async () => {
    const { button, openBook } = bookScreens(program.session);
    const click = async (name) => program.session.click(await button(name));
    const shows = (name) =>
      program.session.execute(
        'return [...document.querySelectorAll("button")].some((b) => [b.ariaLabel, b.textContent.trim()].includes(arguments[0]))',
        name,
      );
    // Back to the library from wherever the case before left the window.
    for (const name of ['Close export', 'Back to Library']) if (await shows(name)) await click(name);
    await openBook(STORED.title);
    await click('Export');
    const target = join(program.home.home, 'Exports', 'named-things.epub');
    await exportTo(target);

    STORED_CHAPTERS.forEach(({ item, texts }, i) => {
      const file = `OEBPS/chapter_${2 + i}.xhtml`;
      const page = entry(target, file);
      assert.match(page, new RegExp(`<title>${item.title}</title>`), file);
      assertInOrder(page, texts, file);
    });
    const { findings, output } = epubcheck(target);
    assert.deepEqual(findings, [], output);
  });
});
