// A book written in the desktop program's window exported through its own save dialog, answered
// from the keyboard under Xvfb: epubcheck passes the file.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { describe, test } from 'node:test';

import { PNG, entry, epubcheck } from '../../frontend/tests/e2e/exportBook.mjs';
import { bookScreens, mainWindow, programSuite, viewable, waitFor, windowsNamed, xKeys } from './desktop.mjs';

const run = promisify(execFile);
const ENTER = '\uE007';

describe('the export in the desktop program', () => {
  const program = programSuite();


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

  test('a written book goes through the save dialog to an EPUB that epubcheck passes', async () => {
    const { element, button, type, manuscript: findManuscript, createBook, openBook } = bookScreens(program.session);
    const click = async (name) => program.session.click(await button(name));
    const field = (label) => element(`//label[normalize-space()='${label}']/following-sibling::input[1]`);
    const main = await mainWindow(program.display.display);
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
    const exports = join(program.home.home, 'Exports');
    mkdirSync(exports);
    const target = join(exports, 'desktop-ledger.epub');
    await click('Export EPUB');
    await answerSaveDialog(main, target);
    const exporting = () => program.session.execute(`return document.querySelector('[role="progressbar"]') !== null`);
    await waitFor('the export to end', async () => existsSync(target) && !(await exporting()));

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
    const shown = await program.session.execute(`return document.querySelector('[role="dialog"]')?.textContent ?? ''`);
    assert.doesNotMatch(shown, /Export failed/);
  });
});
