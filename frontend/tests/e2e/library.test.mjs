// The library screen in Debian's Chromium against the harness: books as files, the backup
// fallback, damaged records, the stored theme and the settings drawer.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from '../../../tests/lib/browser.mjs';
import { startHarness } from '../../../tests/lib/harness.mjs';

let harness;
let browser;
let page;
const pageErrors = [];
const consoleErrors = [];

const dataDir = () => join(harness.home.appData, 'data');
const readJsonFile = (path) => JSON.parse(readFileSync(path, 'utf8'));

before(async () => {
  harness = await startHarness();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && consoleErrors.push(message.text()));
  await page.goto(harness.url);
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function createBook(title, subtitle) {
  await page.getByRole('button', { name: 'New Book' }).click();
  const form = page.getByRole('form', { name: 'New Book' });
  await form.getByLabel('Title', { exact: true }).fill(title);
  await form.getByLabel('Subtitle').fill(subtitle);
  await form.getByRole('button', { name: 'Create Book' }).click();
  await page.getByRole('button', { name: `Open ${title}` }).waitFor();
}

async function reload() {
  await page.reload();
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
}

test('two new books log no console error and are listed again from their files after a reload', async () => {
  consoleErrors.length = 0;
  await createBook('First Light', 'A novel');
  await createBook('Second Wind', 'Stories');
  assert.deepEqual(consoleErrors, []);
  await reload();
  for (const title of ['First Light', 'Second Wind']) {
    await page.getByRole('button', { name: `Open ${title}` }).waitFor();
  }
  assert.equal(await page.locator('.book-card').count(), 2);
  assert.deepEqual(pageErrors, []);
});

test('the files keep the library layout, indented by two spaces', () => {
  const indexPath = join(dataDir(), 'books.json');
  const indexText = readFileSync(indexPath, 'utf8');
  const books = JSON.parse(indexText);
  assert.equal(indexText, JSON.stringify(books, null, 2));
  assert.deepEqual(
    books.map((b) => [b.title, b.subtitle, b.author]),
    [
      ['First Light', 'A novel', 'Unknown Author'],
      ['Second Wind', 'Stories', 'Unknown Author'],
    ],
  );
  // The backup holds the index as it was before the second book.
  assert.deepEqual(readJsonFile(`${indexPath}.backup`), books.slice(0, 1));

  for (const book of books) {
    assert.equal(book.dirName, `${book.id}-${book.title.replace(/[^a-zA-Z0-9]/g, '_').toLowerCase()}`);
    const folder = join(dataDir(), 'content', book.dirName);
    const structureText = readFileSync(join(folder, 'structure.json'), 'utf8');
    const structure = JSON.parse(structureText);
    assert.equal(structureText, JSON.stringify(structure, null, 2));
    const items = [...structure.front, ...structure.body];
    assert.deepEqual(
      items.map((i) => i.title),
      ['Copyright', 'Start Contents', 'Chapter 1'],
    );
    assert.deepEqual(
      readdirSync(folder).sort(),
      ['structure.json', ...items.map((i) => `${i.id}.json`)].sort(),
    );
    for (const item of items) assert.equal(readFileSync(join(folder, `${item.id}.json`), 'utf8'), '""');
  }
});

test('a damaged library index still opens, from its backup', async () => {
  writeFileSync(join(dataDir(), 'books.json'), '[{"id": "broken", ');
  await reload();
  await page.getByRole('button', { name: 'Open First Light' }).waitFor();
  assert.equal(await page.locator('.book-card').count(), 1);
  assert.deepEqual(pageErrors, []);
});

test('the stored theme applies to the page after a reload', async () => {
  assert.equal(await page.locator('body').getAttribute('data-theme'), 'dark');
  await page.evaluate(() => localStorage.setItem('tomeweave_theme', 'light'));
  await reload();
  assert.equal(await page.locator('body').getAttribute('data-theme'), 'light');
  const appBackground = await page.evaluate(() =>
    getComputedStyle(document.body).getPropertyValue('--bg-app').trim(),
  );
  assert.equal(appBackground, '#f2f0ea');
});

test('the settings drawer shows the host version and closes by its cross and its backdrop', async () => {
  const settings = page.getByRole('button', { name: 'Settings' });
  assert.equal(await settings.getAttribute('title'), 'Settings');
  const drawer = page.getByRole('dialog', { name: 'Settings' });

  await settings.click();
  await drawer.getByText('Tomeweave', { exact: true }).waitFor();
  await drawer.getByText('Version 1.6.1').waitFor();
  const box = await page.locator('.drawer').boundingBox();
  const viewport = page.viewportSize();
  assert.equal(box.width, 320);
  assert.equal(box.x + box.width, viewport.width);

  await drawer.getByRole('button', { name: 'Close settings' }).click();
  await drawer.waitFor({ state: 'detached' });

  await settings.click();
  await drawer.waitFor();
  await page.mouse.click(40, viewport.height / 2);
  await drawer.waitFor({ state: 'detached' });
  assert.deepEqual(pageErrors, []);
});

test('the drawer links go to the system through the opener', async () => {
  await page.getByRole('button', { name: 'Settings' }).click();
  const drawer = page.getByRole('dialog', { name: 'Settings' });
  await drawer.getByRole('button', { name: 'Contact Support' }).click();
  await drawer.getByRole('button', { name: 'Privacy Policy' }).click();
  let opened = [];
  for (let i = 0; i < 50 && opened.length < 2; i++) {
    opened = await harness.opened();
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.deepEqual(
    [...opened].map((entry) => (typeof entry === 'string' ? entry : entry.url)).sort(),
    ['https://tomeweave.app/privacy', 'mailto:support@tomeweave.app'],
  );
  assert.equal(await page.getByRole('dialog', { name: 'Error' }).count(), 0);
});

test('a damaged record is shown with defaults, and an edit keeps all it did not change', async () => {
  const indexPath = join(dataDir(), 'books.json');
  const good = { id: 'good-1', title: 'Good Book', subtitle: '', author: 'Me', coverColor: '#0f766e' };
  const damaged = {
    id: 'damaged-1',
    title: { oops: 1 },
    subtitle: 3,
    author: null,
    coverColor: false,
    lastModified: 'soon',
    dirName: 'damaged-1-old',
    notes: [1, 2],
  };
  const entries = [damaged, 'junk', { title: 'no id' }, good];
  const stored = JSON.stringify(entries, null, 2);
  writeFileSync(indexPath, stored);
  await reload();
  const card = page.locator('.book-card', { has: page.getByRole('button', { name: 'Open Untitled Book' }) });
  await card.waitFor();
  await page.getByRole('button', { name: 'Open Good Book' }).waitFor();
  assert.equal(await page.locator('.book-card').count(), 2);
  assert.equal(await card.getByText('Unknown Author').count(), 1);
  assert.equal(readFileSync(indexPath, 'utf8'), stored);

  await card.getByRole('button', { name: 'Edit Untitled Book' }).click();
  const form = page.getByRole('form', { name: 'Edit Book' });
  await form.getByLabel('Title', { exact: true }).fill('Mended');
  await form.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('button', { name: 'Open Mended' }).waitFor();

  const [edited, ...rest] = readJsonFile(indexPath);
  assert.deepEqual(rest, entries.slice(1));
  assert.deepEqual(Object.keys(edited), [...Object.keys(damaged), 'lastEdited']);
  assert.deepEqual(
    { ...edited, lastModified: 0, lastEdited: 0 },
    { ...damaged, title: 'Mended', subtitle: '', lastModified: 0, lastEdited: 0 },
  );
  assert.equal(typeof edited.lastModified, 'number');
  assert.deepEqual(pageErrors, []);
});
