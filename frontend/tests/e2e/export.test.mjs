// The export of a book written in the editor screen, in Debian's Chromium against the harness: the
// EPUB passes epubcheck and pandoc reads it; a cancelled save writes nothing; a refusal is shown.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser } from '../../../tests/lib/browser.mjs';
import { startHarness } from '../../../tests/lib/harness.mjs';
import { PNG, entry, entryBytes, entryNames, epubcheck, pandoc } from './exportBook.mjs';

const TITLE = 'The Salt Ledger';
const PEN_NAME = 'Mara Quill';
const ISBN = '978-0-00-000000-1';

describe('exporting a book written in the editor', () => {
  let harness;
  let browser;
  let page;
  let exports;
  const pageErrors = [];

  const sidebar = () => page.getByRole('complementary', { name: 'Manuscript' });
  const manuscript = () => page.getByRole('textbox', { name: 'Manuscript text' });
  const toolbar = () => page.getByRole('toolbar', { name: 'Formatting' });
  const dialog = () => page.getByRole('dialog', { name: 'Export Book' });
  const press = (name) => toolbar().getByRole('button', { name, exact: true }).click();

  async function pickFile(open, file) {
    const chooser = page.waitForEvent('filechooser');
    await open();
    await (await chooser).setFiles(file);
  }

  async function writeBook() {
    await page.getByRole('button', { name: 'New Book' }).click();
    const form = page.getByRole('form', { name: 'New Book' });
    await form.getByLabel('Title', { exact: true }).fill(TITLE);
    await form.getByRole('button', { name: 'Create Book' }).click();
    await page.getByRole('button', { name: `Open ${TITLE}` }).click();
    await page.getByRole('heading', { level: 1, name: TITLE }).waitFor();

    await manuscript().click();
    await toolbar().getByRole('combobox', { name: 'Text style' }).selectOption({ label: 'Heading 2' });
    await page.keyboard.type('The Harbour');
    await page.keyboard.press('Enter');
    await page.keyboard.type('It was ');
    for (const [mark, words] of [
      ['Bold', 'cold'],
      ['Underline', 'grey'],
      ['Strikethrough', 'calm'],
    ]) {
      await press(mark);
      await page.keyboard.type(words);
      await press(mark);
      await page.keyboard.type(' and ');
    }
    await page.keyboard.type('late.');
    await page.keyboard.press('Enter');
    await press('Bullet list');
    await page.keyboard.type('rope');
    await page.keyboard.press('Enter');
    await page.keyboard.type('sail');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await press('Scene break');
    await page.keyboard.type('After the break.');
    await press('Insert table');
    await page.keyboard.type('CELLWORD');
    await page.keyboard.press('Enter');
    await page.keyboard.type('SECONDPARA');
    await page.keyboard.press('Enter');
    await press('Bullet list');
    await page.keyboard.type('LISTINCELL');
    await manuscript().locator('p').last().click();
    await pickFile(() => press('Insert image'), { name: 'map.png', mimeType: 'image/png', buffer: PNG });
    await manuscript().locator('img').waitFor();
    // The editor takes the focus back a frame after the picture is in.
    await page.waitForFunction(() => document.activeElement?.closest('[aria-label="Manuscript text"]'));
    await page.keyboard.type('Under the map.');

    await sidebar().getByRole('button', { name: 'Add to Body' }).click();
    await sidebar().getByRole('button', { name: 'Chapter', exact: true }).click();
    await manuscript().click();
    await page.keyboard.type('The second chapter begins.');

    await sidebar().getByRole('button', { name: 'Copyright', exact: true }).click();
    const copyright = page.getByRole('form', { name: 'Copyright' });
    await copyright.getByLabel('Pen name').fill(PEN_NAME);
    await copyright.getByLabel('Year').fill('2024');
    await copyright.getByLabel('EPUB ISBN').fill(ISBN);
  }

  // Runs the export action and waits for the dialog's controls to come back.
  async function runExport() {
    await dialog().getByRole('button', { name: 'Export EPUB' }).click();
    await dialog().getByRole('progressbar').waitFor({ state: 'detached', timeout: 30000 });
    await dialog().getByRole('button', { name: 'Export EPUB' }).waitFor();
  }

  before(async () => {
    harness = await startHarness();
    exports = join(harness.home.home, 'Exports');
    mkdirSync(exports);
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 800, height: 600 });
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'My Library' }).waitFor();
    await writeBook();
  });

  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('the book exports to an EPUB that epubcheck passes and pandoc reads', async () => {
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    await dialog().getByRole('checkbox', { name: 'Include title page' }).check();
    await pickFile(() => dialog().getByRole('button', { name: 'Choose JPG or PNG cover' }).click(), {
      name: 'cover.png',
      mimeType: 'image/png',
      buffer: PNG,
    });
    await dialog().getByRole('img', { name: 'Cover preview' }).waitFor();
    const target = join(exports, 'salt-ledger.epub');
    await harness.dialogAnswers([target]);
    await runExport();
    assert.ok(existsSync(target), 'the EPUB file is written');

    const { findings, output } = epubcheck(target);
    assert.deepEqual(findings, [], output);

    // Front pages: the title page, the copyright page and the contents page; the chapters follow.
    const opf = entry(target, 'OEBPS/content.opf');
    assert.match(opf, new RegExp(`<dc:creator[^>]*>${PEN_NAME}</dc:creator>`));
    assert.match(opf, new RegExp(`<dc:title>${TITLE}</dc:title>`));
    assert.match(opf, /<spine[^>]*>\s*<itemref idref="id_front_1\.xhtml"\/>/);
    const coverId = /<meta name="cover" content="([^"]+)"\/>/.exec(opf)?.[1];
    assert.ok(coverId, opf);
    assert.match(opf, new RegExp(`<item media-type="image/png" id="${coverId}" href="images/cover\\.png"/>`));
    assert.ok(entryNames(target).includes('OEBPS/images/cover.png'));
    assert.deepEqual(entryBytes(target, 'OEBPS/images/cover.png'), PNG);

    const titlePage = entry(target, 'OEBPS/front_1.xhtml');
    assert.match(titlePage, /<div class="title-page"/);
    assert.match(titlePage, new RegExp(`<h1[^>]*>${TITLE}</h1>\\s*<p[^>]*>${PEN_NAME}</p>`));
    const copyright = entry(target, 'OEBPS/front_2.xhtml');
    assert.match(copyright, new RegExp(`<p>© 2024 ${PEN_NAME}</p>`));
    assert.match(copyright, new RegExp(`<p>EPUB ISBN: ${ISBN}</p>`));
    const contents = entry(target, 'OEBPS/front_3.xhtml');
    const links = [...contents.matchAll(/<a href="(chapter_\d+\.xhtml)">([^<]*)</g)];
    assert.deepEqual(
      links.map((m) => [m[1], m[2]]),
      [
        ['chapter_4.xhtml', 'Chapter 1'],
        ['chapter_5.xhtml', 'Chapter 2'],
      ],
    );
    assert.match(entry(target, 'OEBPS/chapter_5.xhtml'), /The second chapter begins\./);

    const chapter = entry(target, 'OEBPS/chapter_4.xhtml');
    for (const typed of [
      /<h2>The Harbour<\/h2>/,
      /It was <strong>cold<\/strong> and /,
      /<span style="text-decoration: underline;">grey<\/span>/,
      /<span style="text-decoration: line-through;">calm<\/span>/,
      /<ul><li><p>rope<\/p><\/li><li><p>sail<\/p><\/li><\/ul>/,
      /<hr[^>]*\/>/,
      /<th[^>]*><p>CELLWORD<\/p><p>SECONDPARA<\/p><ul><li><p>LISTINCELL<\/p><\/li><\/ul><\/th>/,
      /<img src="data:image\/png;base64,[^"]+" alt="map"/,
      /Under the map\./,
    ]) {
      assert.match(chapter, typed);
    }

    const plain = pandoc(target, '-t', 'plain');
    const words = [
      'The Harbour',
      'It was cold and',
      'rope',
      'CELLWORD',
      'SECONDPARA',
      'LISTINCELL',
      'Under the map.',
      'The second chapter begins.',
    ];
    for (const text of words) {
      assert.ok(plain.includes(text), `pandoc reads "${text}"`);
    }
    // Title and author as metadata, the cover picture first, and contents links that land on the
    // chapters' anchors.
    const markdown = pandoc(target, '-s', '-t', 'markdown');
    assert.match(markdown, new RegExp(`^---\n(.*\n)*author: ${PEN_NAME}\n(.*\n)*title: ${TITLE}\n---\n`));
    assert.match(markdown, /^---\n(.*\n)*?---\n\n!\[\]\(images\/cover\.png\)/);
    for (const [number, title] of [
      [4, 'Chapter 1'],
      [5, 'Chapter 2'],
    ]) {
      assert.ok(markdown.includes(`[${title}](#chapter_${number}.xhtml)`), `a contents link to ${title}`);
      assert.ok(markdown.includes(`{#chapter_${number}.xhtml}`), `the anchor of ${title}`);
    }
    assert.deepEqual(pageErrors, []);
  });

  test('cancelling the save dialog writes nothing and shows no error', async () => {
    const before = readdirSync(exports);
    await harness.dialogAnswers([null]);
    await runExport();
    assert.deepEqual(readdirSync(exports), before);
    assert.equal(await page.getByRole('dialog', { name: 'Export error' }).count(), 0);
    assert.ok(await dialog().isVisible());
  });

  test("a refused export shows the host's text and keeps the dialog open", async () => {
    const target = join(exports, 'missing-folder', 'book.epub');
    await harness.dialogAnswers([target]);
    await dialog().getByRole('button', { name: 'Export EPUB' }).click();
    const alert = page.getByRole('dialog', { name: 'Export error' });
    await alert.waitFor();
    const shown = await alert.locator('.modal-message').textContent();
    // The host's own answer to the same call, for the same path.
    const refusal = await harness.invoke('export_epub', {
      args: {
        title: TITLE,
        author: PEN_NAME,
        structure: { front: [], body: [], back: [] },
        path: target,
        settings: null,
      },
    });
    assert.equal(refusal.status, 400);
    assert.equal(shown, `Export failed: ${refusal.value}`);
    await alert.getByRole('button', { name: 'OK' }).click();
    const exportButton = dialog().getByRole('button', { name: 'Export EPUB' });
    assert.ok(await exportButton.evaluate((button) => button === document.activeElement));
    assert.equal(existsSync(target), false);
    assert.deepEqual(pageErrors, []);
  });
});
