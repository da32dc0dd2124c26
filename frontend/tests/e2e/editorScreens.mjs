// What the editor suites share: a harness and Chromium on the library screen, waiting for a
// condition, a book's files under the harness's data folder, and the writer's steps on the screens.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchBrowser } from '../../../tests/lib/browser.mjs';
import { startHarness } from '../../../tests/lib/harness.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function eventually(what, probe, timeout = 8000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export function readJson(path) {
  try {
    return JSON.parse(readFileSync(path, 'utf8'));
  } catch {
    return undefined;
  }
}

// The files of one book under a harness's data folder.
export function bookFiles(appData, title) {
  const dataDir = join(appData, 'data');
  const book = readJson(join(dataDir, 'books.json')).find((b) => b.title === title);
  const folder = join(dataDir, 'content', book.dirName);
  const structurePath = join(folder, 'structure.json');
  const structure = () => readJson(structurePath);
  const items = () => {
    const s = structure();
    return [...s.front, ...s.body.flatMap((i) => [i, ...(i.chapters ?? [])]), ...s.back];
  };
  const item = (itemTitle) => items().find((i) => i.title === itemTitle);
  const itemPath = (itemTitle) => join(folder, `${item(itemTitle).id}.json`);
  return { book, folder, structurePath, structure, items, item, itemPath, content: (t) => readJson(itemPath(t)) };
}

export function textOf(node) {
  return (node?.text ?? '') + (node?.content ?? []).map(textOf).join('');
}

export function openScreen(page, pageErrors) {
  const manuscript = page.getByRole('textbox', { name: 'Manuscript text' });
  const sidebar = page.getByRole('complementary', { name: 'Manuscript' });
  return {
    manuscript,
    sidebar,
    async createBook(title) {
      await page.getByRole('button', { name: 'New Book' }).click();
      const form = page.getByRole('form', { name: 'New Book' });
      await form.getByLabel('Title', { exact: true }).fill(title);
      await form.getByRole('button', { name: 'Create Book' }).click();
      await page.getByRole('button', { name: `Open ${title}` }).waitFor();
    },
    async openBook(title) {
      await page.getByRole('button', { name: `Open ${title}` }).click();
      await page.getByRole('heading', { level: 1, name: title }).waitFor();
    },
    async openItem(title) {
      await sidebar.getByRole('button', { name: title, exact: true }).click();
    },
    async add(section, choice) {
      await sidebar.getByRole('button', { name: `Add to ${section}` }).click();
      await sidebar.getByRole('button', { name: choice, exact: true }).click();
    },
    async rename(title, next) {
      await sidebar.getByRole('button', { name: `Rename ${title}`, exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'Rename' });
      await dialog.getByRole('textbox').fill(next);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await sidebar.getByRole('button', { name: next, exact: true }).waitFor();
    },
    async backToLibrary() {
      await page.getByRole('button', { name: 'Back to Library' }).click();
      await page.getByRole('heading', { name: 'My Library' }).waitFor();
    },
    async reload() {
      await page.reload();
      await page.getByRole('heading', { name: 'My Library' }).waitFor();
    },
    noErrors() {
      assert.deepEqual(pageErrors, []);
    },
  };
}

/**
 * A harness (started with `options`) and Chromium showing its library screen at 800×600, with the
 * page's uncaught errors recorded for `ui.noErrors`. Should the page not come up, the harness is
 * stopped again; otherwise the caller closes both.
 */
export async function openLibrary(options) {
  const harness = await startHarness(options);
  let browser;
  try {
    browser = await launchBrowser();
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 800, height: 600 });
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'My Library' }).waitFor();
    return { harness, browser, page, ui: openScreen(page, pageErrors) };
  } catch (error) {
    await browser?.close();
    process.kill(harness.child.pid, 'SIGTERM');
    throw error;
  }
}
