// The library's dialogs in Debian's Chromium with the keyboard alone: each takes focus on opening,
// keeps Tab inside, closes on Escape and gives focus back; a failed create leaves nothing behind.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, renameSync, rmdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from '../../../tests/lib/browser.mjs';
import { startHarness } from '../../../tests/lib/harness.mjs';

let harness;
let browser;
let page;
const pageErrors = [];

const dataDir = () => join(harness.home.appData, 'data');

before(async () => {
  harness = await startHarness();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(harness.url);
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

// Where the focus is: the focused control's name and the name of the dialog holding it, if any.
function focus() {
  return page.evaluate(() => {
    const nameOf = (el) => {
      const labelledBy = el.getAttribute('aria-labelledby');
      if (labelledBy) return document.getElementById(labelledBy)?.textContent.trim();
      return el.getAttribute('aria-label') || el.labels?.[0]?.textContent.trim() || el.textContent.trim();
    };
    const active = document.activeElement;
    const dialog = active?.closest('[role="dialog"]');
    const control = active === document.body ? 'body' : nameOf(active);
    return { control, dialog: dialog ? nameOf(dialog) : null };
  });
}

// Each test starts from a freshly loaded library with nothing focused.
async function reload() {
  await page.reload();
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
}

async function tabsStayIn(dialog, presses) {
  for (const key of ['Tab', 'Shift+Tab']) {
    for (let i = 0; i < presses; i++) {
      await page.keyboard.press(key);
      assert.equal((await focus()).dialog, dialog, `${key} #${i + 1} left the dialog`);
    }
  }
}

test('the book form opens, keeps Tab, cancels and creates with the keyboard alone', async () => {
  await page.keyboard.press('Tab');
  assert.deepEqual(await focus(), { control: 'New Book', dialog: null });
  await page.keyboard.press('Enter');
  assert.deepEqual(await focus(), { control: 'Title', dialog: 'New Book' });
  await tabsStayIn('New Book', 6);

  await page.keyboard.press('Escape');
  await page.getByRole('form', { name: 'New Book' }).waitFor({ state: 'detached' });
  assert.deepEqual(await focus(), { control: 'New Book', dialog: null });

  await page.keyboard.press('Enter');
  await page.keyboard.type('Typed Book');
  await page.keyboard.press('Enter');
  await page.getByRole('button', { name: 'Open Typed Book' }).waitFor();
  assert.deepEqual(await focus(), { control: 'New Book', dialog: null });
});

test('the settings drawer takes focus, keeps Tab from the cards behind and closes on Escape', async () => {
  await reload();
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.deepEqual(await focus(), { control: 'Settings', dialog: null });
  await page.keyboard.press('Enter');
  await page.getByRole('dialog', { name: 'Settings' }).waitFor();
  assert.equal((await focus()).dialog, 'Settings');
  await tabsStayIn('Settings', 8);

  await page.keyboard.press('Escape');
  await page.getByRole('dialog', { name: 'Settings' }).waitFor({ state: 'detached' });
  assert.deepEqual(await focus(), { control: 'Settings', dialog: null });
});

test('after a failed create the alert gives focus back to the form, which Escape then cancels', async () => {
  // An index that is a folder cannot be written, so the create fails after the book folder was made.
  const index = join(dataDir(), 'books.json');
  const hadIndex = existsSync(index);
  if (hadIndex) renameSync(index, `${index}.kept`);
  mkdirSync(index);
  try {
    await reload();
    const folders = readdirSync(join(dataDir(), 'content')).sort();
    await page.keyboard.press('Tab');
    assert.deepEqual(await focus(), { control: 'New Book', dialog: null });
    await page.keyboard.press('Enter');
    await page.keyboard.type('Doomed');
    await page.keyboard.press('Enter');

    const alert = page.getByRole('dialog', { name: 'Error' });
    await alert.getByText(/^Failed to create book: /).waitFor();
    assert.deepEqual(await focus(), { control: 'OK', dialog: 'Error' });
    await tabsStayIn('Error', 2);
    await page.keyboard.press('Enter');
    await alert.waitFor({ state: 'detached' });
    assert.equal((await focus()).dialog, 'New Book');

    await page.keyboard.press('Escape');
    await page.getByRole('form', { name: 'New Book' }).waitFor({ state: 'detached' });
    assert.deepEqual(await focus(), { control: 'New Book', dialog: null });
    assert.deepEqual(readdirSync(join(dataDir(), 'content')).sort(), folders);
  } finally {
    rmdirSync(index);
    if (hadIndex) renameSync(`${index}.kept`, index);
  }
  assert.deepEqual(pageErrors, []);
});
