// The library's cards with long titles at the window's 800×600, in both themes, in Debian's Chromium.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from '../../../tests/lib/browser.mjs';
import { startHarness } from '../../../tests/lib/harness.mjs';

let harness;
let browser;
let page;

const TITLES = [
  'The Extraordinarily Long and Winding Chronicle of the Lighthouse Keeper Who Counted Every Wave Until ' +
    'the Sea Itself Grew Tired of Him',
  'Dune',
  'Supercalifragilisticexpialidocious'.repeat(4),
  'A Middling Title for a Book',
];

before(async () => {
  harness = await startHarness();
  const data = join(harness.home.appData, 'data');
  mkdirSync(join(data, 'content'), { recursive: true });
  const books = TITLES.map((title, i) => ({
    id: `book-${i}`,
    title,
    subtitle: i === 0 ? 'Being a True Account of Tides, Storms and a Great Many Gulls, Told at Length' : '',
    author: 'Unknown Author',
    coverColor: ['#b45309', '#0f766e', '#4338ca', '#be123c'][i],
    lastModified: 1000 - i,
    dirName: `book-${i}`,
    lastEdited: '2025-03-01T10:00:00.000Z',
  }));
  writeFileSync(join(data, 'books.json'), JSON.stringify(books, null, 2));
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  await page.goto(harness.url);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

function measureCards() {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height };
    };
    return [...document.querySelectorAll('.book-card')].map((card) => {
      const title = card.querySelector('.book-title');
      return {
        tooltip: card.querySelector('.book-card-open').title,
        card: box(card),
        cover: box(card.querySelector('.book-cover')),
        coverTitle: box(card.querySelector('.book-cover-title')),
        edit: box(card.querySelector('.book-card-edit')),
        title: box(title),
        titleLine: parseFloat(getComputedStyle(title).lineHeight),
        texts: [...card.querySelectorAll('.book-card-text > *')].map(box),
      };
    });
  });
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

for (const theme of ['dark', 'light']) {
  test(`long titles keep cards one height, in their lines, clear of the edit button (${theme})`, async () => {
    await page.evaluate((t) => localStorage.setItem('tomeweave_theme', t), theme);
    await page.reload();
    await page.getByRole('button', { name: `Open ${TITLES[1]}` }).waitFor();
    assert.equal(await page.locator('body').getAttribute('data-theme'), theme);

    const cards = await measureCards();
    assert.deepEqual(
      cards.map((c) => c.tooltip),
      TITLES,
    );
    const heights = new Set(cards.map((c) => Math.round(c.card.height)));
    assert.equal(heights.size, 1, `card heights ${[...heights]}`);
    for (const [i, c] of cards.entries()) {
      assert.ok(c.coverTitle.top >= c.cover.top && c.coverTitle.bottom <= c.cover.bottom, `cover title ${i}`);
      assert.ok(!overlaps(c.coverTitle, c.edit), `edit button over the cover title ${i}`);
      assert.ok(c.title.height <= 2 * c.titleLine + 1, `title ${i} is ${c.title.height}px high`);
      for (const text of c.texts) assert.ok(text.bottom <= c.card.bottom, `text below card ${i}`);
    }
  });
}
