// The editor screen in Debian's Chromium against the harness: what the writer does ends up in the
// book's files, in the shapes the exports read.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser } from '../../../tests/lib/browser.mjs';
import { makeHome, startHarness } from '../../../tests/lib/harness.mjs';
import { bookFiles, eventually, openLibrary, openScreen, readJson, sleep, textOf } from './editorScreens.mjs';

// A 2×2 red PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);

// Every node type and mark type in an editor document.
function typesIn(node, found = { nodes: new Set(), marks: new Set() }) {
  found.nodes.add(node.type);
  for (const mark of node.marks ?? []) found.marks.add(mark.type);
  for (const child of node.content ?? []) typesIn(child, found);
  return found;
}

describe('the editor screen', () => {
  let harness;
  let browser;
  let page;
  let ui;
  const files = (title) => bookFiles(harness.home.appData, title);

  before(async () => {
    ({ harness, browser, page, ui } = await openLibrary());
  });

  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('formatted text, a heading, a list, a table and an image are stored as the editor document', async () => {
    await ui.createBook('Formatted');
    await ui.openBook('Formatted');
    const chapter = ui.sidebar.getByRole('button', { name: 'Chapter 1', exact: true });
    assert.equal(await chapter.getAttribute('aria-current'), 'page');
    const toolbar = page.getByRole('toolbar', { name: 'Formatting' });
    const textStyle = toolbar.getByRole('combobox', { name: 'Text style' });

    await ui.manuscript.click();
    await textStyle.selectOption({ label: 'Heading 2' });
    await page.keyboard.type('The Harbour');
    await page.keyboard.press('Enter');
    assert.equal(await textStyle.inputValue(), '0');
    await page.keyboard.type('It was ');
    await toolbar.getByRole('button', { name: 'Bold' }).click();
    assert.equal(await toolbar.getByRole('button', { name: 'Bold' }).getAttribute('aria-pressed'), 'true');
    await page.keyboard.type('cold');
    await page.keyboard.press('Control+b');
    await page.keyboard.type(' and ');
    await page.keyboard.press('Control+i');
    await page.keyboard.type('late');
    await page.keyboard.press('Control+i');
    await page.keyboard.press('Enter');
    await page.keyboard.type('The second paragraph.');
    await page.keyboard.press('Enter');
    await toolbar.getByRole('button', { name: 'Bullet list' }).click();
    await page.keyboard.type('rope');
    await page.keyboard.press('Enter');
    await page.keyboard.type('sail');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await toolbar.getByRole('button', { name: 'Insert table' }).click();
    await page.keyboard.type('Name');
    await ui.manuscript.locator('p').last().click();
    const chooser = page.waitForEvent('filechooser');
    await toolbar.getByRole('button', { name: 'Insert image' }).click();
    await (await chooser).setFiles({ name: 'map.png', mimeType: 'image/png', buffer: PNG });
    await ui.manuscript.locator('img').waitFor();
    // The editor takes the focus back a frame after the picture is in; the caret then waits below
    // the picture, so typing does not replace it.
    await page.waitForFunction(() => document.activeElement?.closest('[aria-label="Manuscript text"]'));
    await page.keyboard.type('Under the map.');

    const book = files('Formatted');
    const doc = await eventually('the autosave', () => {
      const stored = book.content('Chapter 1');
      return stored?.type === 'doc' && textOf(stored).endsWith('Under the map.') ? stored : null;
    });
    const { nodes, marks } = typesIn(doc);
    const expected = ['doc', 'paragraph', 'heading', 'bulletList', 'listItem', 'table', 'tableRow', 'tableHeader'];
    for (const type of [...expected, 'tableCell', 'image', 'text']) {
      assert.ok(nodes.has(type), `the document holds a ${type}`);
    }
    assert.deepEqual([...marks].sort(), ['bold', 'italic']);
    assert.deepEqual(doc.content[0], {
      type: 'heading',
      attrs: { textAlign: null, level: 2 },
      content: [{ type: 'text', text: 'The Harbour' }],
    });
    const at = doc.content.findIndex((n) => n.type === 'image');
    const image = doc.content[at];
    assert.equal(image.attrs.src, `data:image/png;base64,${PNG.toString('base64')}`);
    assert.equal(image.attrs.alt, 'map');
    assert.equal(textOf(doc.content[at + 1]), 'Under the map.');

    await ui.reload();
    await ui.openBook('Formatted');
    await ui.manuscript.getByText('The second paragraph.').waitFor();
    assert.equal(await ui.manuscript.locator('strong').textContent(), 'cold');
    assert.equal(await ui.manuscript.locator('th').first().textContent(), 'Name');
    ui.noErrors();
  });

  test('a file that is not a PNG, JPEG or GIF is refused and nothing is inserted', async () => {
    await ui.manuscript.click();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Insert image' }).click();
    await (await chooser).setFiles({ name: 'fake.png', mimeType: 'image/png', buffer: Buffer.from('<svg/>') });
    const dialog = page.getByRole('dialog', { name: 'Invalid file type' });
    await dialog.getByText('Please choose a PNG, JPEG or GIF image.').waitFor();
    await dialog.getByRole('button', { name: 'OK' }).click();
    assert.equal(await ui.manuscript.locator('img').count(), 1);
    await ui.backToLibrary();
  });

  test('text typed just before switching item, or leaving, lands in its own file', async () => {
    await ui.createBook('Switching');
    await ui.openBook('Switching');
    await ui.add('Body', 'Chapter');
    const added = ui.sidebar.getByRole('button', { name: 'Chapter 2', exact: true });
    await added.waitFor();
    assert.equal(await added.getAttribute('aria-current'), 'page');

    for (const round of [1, 2]) {
      for (const title of ['Chapter 1', 'Chapter 2']) {
        await ui.openItem(title);
        await ui.manuscript.click();
        await page.keyboard.press('End');
        await page.keyboard.type(` ${title} round ${round}.`, { delay: 5 });
      }
    }
    await ui.openItem('Chapter 1');
    await ui.manuscript.click();
    await page.keyboard.press('End');
    await page.keyboard.type('Last words.');
    await ui.backToLibrary();

    const book = files('Switching');
    await eventually('both files', () => textOf(book.content('Chapter 1')).endsWith('Last words.'));
    assert.equal(textOf(book.content('Chapter 1')), ' Chapter 1 round 1. Chapter 1 round 2.Last words.');
    assert.equal(textOf(book.content('Chapter 2')), ' Chapter 2 round 1. Chapter 2 round 2.');
    ui.noErrors();
  });

  test('a part with a chapter, both renamed, is in the outline file; new items have no file yet', async () => {
    await ui.createBook('Parts');
    await ui.openBook('Parts');
    await ui.add('Body', 'Part');
    await ui.sidebar.getByRole('button', { name: 'Add chapter to Part 1' }).click();
    await ui.rename('Part 1', 'Book One');
    await ui.rename('Chapter 2', 'Arrival');
    await ui.add('Back Matter', 'Dedication');
    await ui.add('Front Matter', 'Page');

    const book = files('Parts');
    const structure = await eventually('the outline', () => {
      const s = book.structure();
      return s?.body[1]?.chapters?.[0]?.title === 'Arrival' && s.front.length === 3 ? s : null;
    });
    const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    const part = structure.body[1];
    assert.deepEqual(
      { ...part, id: 'x', chapters: part.chapters.map((c) => ({ ...c, id: 'y' })) },
      {
        id: 'x',
        type: 'part',
        title: 'Book One',
        content: '',
        chapters: [{ id: 'y', type: 'chapter', title: 'Arrival', content: '' }],
      },
    );
    assert.deepEqual(structure.back.map((i) => [i.type, i.title]), [['dedication', 'Dedication']]);
    assert.deepEqual(structure.front.map((i) => i.type), ['copyright', 'toc', 'page']);
    for (const item of [part, part.chapters[0], structure.back[0], structure.front[2]]) {
      assert.match(item.id, uuid);
      assert.equal(existsSync(join(book.folder, `${item.id}.json`)), false);
    }
    assert.equal(readFileSync(book.structurePath, 'utf8'), JSON.stringify(structure, null, 2));

    await ui.openItem('Start Contents');
    await page.getByText('The table of contents is generated').waitFor();
    assert.equal(await ui.manuscript.count(), 0);
    await ui.backToLibrary();
    ui.noErrors();
  });

  test('the copyright form writes its record as JSON text to the item file and the outline', async () => {
    await ui.openBook('Parts');
    await ui.openItem('Copyright');
    const form = page.getByRole('form', { name: 'Copyright' });
    await form.getByLabel('Pen name').fill('Ann Example');
    await form.getByLabel('EPUB ISBN').fill('978-0-00-000000-1');
    await form.getByLabel('This is a work of fiction').uncheck();

    const book = files('Parts');
    const text = await eventually('the copyright record', () => {
      // Until the first change lands the file holds the empty text of a new book.
      const stored = book.content('Copyright');
      if (typeof stored !== 'string' || stored === '') return null;
      return JSON.parse(stored).rights.fiction === false ? stored : null;
    });
    assert.deepEqual(JSON.parse(text), {
      penName: 'Ann Example',
      year: new Date().getFullYear(),
      edition: 'First Edition',
      publisher: '',
      isbn: { epub: '978-0-00-000000-1', paperback: '', hardcover: '', pdf: '' },
      rights: {
        allRights: true,
        moralRights: true,
        externalContent: false,
        designations: false,
        additionalClause: false,
        fiction: false,
      },
    });
    await eventually('the outline copy', () => book.item('Copyright').content === text);

    await ui.reload();
    await ui.openBook('Parts');
    await ui.openItem('Copyright');
    assert.equal(await page.getByLabel('Pen name').inputValue(), 'Ann Example');
    await ui.backToLibrary();
    ui.noErrors();
  });

  test('an imported HTML page opens as text, and is not rewritten until the writer types', async () => {
    await ui.createBook('Imported');
    const book = files('Imported');
    const path = book.itemPath('Chapter 1');
    writeFileSync(path, JSON.stringify('<p>Imported <em>prose</em> &amp; more</p>'));
    const before = readFileSync(path, 'utf8');
    await ui.openBook('Imported');
    await ui.manuscript.getByText('& more').waitFor();
    assert.equal(await ui.manuscript.locator('em').textContent(), 'prose');
    await sleep(800);
    assert.equal(readFileSync(path, 'utf8'), before);
    await ui.backToLibrary();
    assert.equal(readFileSync(path, 'utf8'), before);
    ui.noErrors();
  });

  test('a long title keeps the header on one line and shows in full as its tooltip', async () => {
    const title = 'A Very Long Title About the Sea, the Harbour, the Ships and Everyone Who Waited for Them';
    await ui.createBook(title);
    await ui.openBook(title);
    const heading = page.getByRole('heading', { level: 1 });
    assert.equal(await heading.getAttribute('title'), title);
    const [header, back, appearance] = await Promise.all([
      page.locator('.editor-header').boundingBox(),
      page.getByRole('button', { name: 'Back to Library' }).boundingBox(),
      page.getByRole('button', { name: 'Appearance' }).boundingBox(),
    ]);
    assert.ok(header.height < 70, `header height ${header.height}`);
    assert.ok(Math.abs(back.y + back.height / 2 - (appearance.y + appearance.height / 2)) < 2);
    assert.ok(appearance.x + appearance.width <= 800);
    const clipped = await heading.evaluate(
      (h) => h.scrollWidth > h.clientWidth && getComputedStyle(h).textOverflow === 'ellipsis',
    );
    assert.ok(clipped, 'the title ends in an ellipsis');
    await ui.backToLibrary();
  });

  test('paragraphs stand a line apart, as the e-book shows them, and none at the top of the page', async () => {
    await ui.createBook('Paragraphs');
    await ui.openBook('Paragraphs');
    await ui.manuscript.click();
    await page.keyboard.type('The first paragraph.');
    await page.keyboard.press('Enter');
    await page.keyboard.type('The second paragraph.');
    const [gap, fontSize, top] = await ui.manuscript.evaluate((text) => {
      const [first, second] = text.querySelectorAll('p');
      return [
        second.getBoundingClientRect().top - first.getBoundingClientRect().bottom,
        parseFloat(getComputedStyle(first).fontSize),
        first.getBoundingClientRect().top - text.getBoundingClientRect().top,
      ];
    });
    assert.ok(Math.abs(gap - fontSize) < 1, `a gap of ${gap}px between paragraphs of ${fontSize}px type`);
    assert.equal(top, 0);
    await ui.backToLibrary();
    ui.noErrors();
  });

  test('the theme chosen in the appearance panel holds after a reload', async () => {
    await ui.openBook('Imported');
    assert.equal(await page.locator('body').getAttribute('data-theme'), 'dark');
    await page.getByRole('button', { name: 'Appearance' }).click();
    const panel = page.getByRole('dialog', { name: 'Appearance' });
    await panel.getByRole('radio', { name: 'Light' }).check();
    assert.equal(await page.locator('body').getAttribute('data-theme'), 'light');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    await ui.reload();
    assert.equal(await page.locator('body').getAttribute('data-theme'), 'light');
    await ui.openBook('Imported');
    await page.getByRole('button', { name: 'Appearance' }).click();
    assert.equal(await panel.getByRole('radio', { name: 'Light' }).isChecked(), true);
    await panel.getByRole('radio', { name: 'Dark' }).check();
    await panel.getByRole('button', { name: 'Close appearance' }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem('tomeweave_theme')), 'dark');
    await ui.backToLibrary();
    ui.noErrors();
  });
});

describe('a harness killed while the writer types', () => {
  const home = makeHome();
  let browser;
  let harness;

  after(async () => {
    await browser?.close();
    if (harness?.alive()) await harness.stop();
    else home.remove();
  });

  test('the book opens again with its last saved text or its backup, never an empty or broken file', async () => {
    harness = await startHarness({ home });
    browser = await launchBrowser();
    const page = await browser.context.newPage();
    const pageErrors = [];
    const ui = openScreen(page, pageErrors);
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'My Library' }).waitFor();
    await ui.createBook('Crash');
    await ui.openBook('Crash');
    await ui.manuscript.click();
    const book = bookFiles(home.appData, 'Crash');

    const first = 'The first line is safe.';
    await page.keyboard.type(first);
    await eventually('the first save', () => textOf(book.content('Chapter 1')) === first);

    // Bursts with pauses, so saves are under way when the kill comes.
    let typed = first;
    const typing = (async () => {
      for (let i = 0; i < 40; i++) {
        const burst = ` Burst ${i}.`;
        await page.keyboard.type(burst, { delay: 2 });
        typed += burst;
        await sleep(480 + (i % 5) * 20);
      }
    })().catch(() => {});
    await sleep(3200);
    process.kill(harness.child.pid, 'SIGKILL');
    await new Promise((resolve) => harness.child.once('exit', resolve));
    await typing;

    const path = book.itemPath('Chapter 1');
    const stored = readJson(path) ?? readJson(`${path}.backup`);
    assert.ok(stored?.type === 'doc', 'the item file or its backup holds a document');
    assert.ok(readJson(book.structurePath) ?? readJson(`${book.structurePath}.backup`));

    harness = await startHarness({ home });
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'My Library' }).waitFor();
    await ui.openBook('Crash');
    await ui.manuscript.getByText('The first line is safe.', { exact: false }).waitFor();
    const shown = await ui.manuscript.textContent();
    assert.ok(typed.startsWith(shown), `"${shown}" is a prefix of what was typed`);
    assert.equal(shown, textOf(stored));
  });
});
