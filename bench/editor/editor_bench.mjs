// Typing in a 20,000-word chapter against a 200-word one (keystroke to the end of the next frame,
// and the long tasks of the autosave that follows), and opening a 100-chapter book against a
// 3-chapter one. The books are written as files before the harness starts.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchBrowser } from '../../tests/lib/browser.mjs';
import { makeHome, startHarness } from '../../tests/lib/harness.mjs';

const KEYSTROKES = 150;
const OPENINGS = 9;
const LONG_TASK_MS = 50;
const AUTOSAVE_DELAY_MS = 500;

const WORDS = 'the keeper climbed the stairs again while the wind came in from the grey sea'.split(' ');

function paragraph(words, offset) {
  const text = Array.from({ length: words }, (_, i) => WORDS[(offset + i) % WORDS.length]).join(' ');
  return { type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: `${text}.` }] };
}

// A chapter of `words` words in paragraphs of 100, opening with a line the benchmark looks for.
function chapter(words, marker) {
  const heading = { type: 'heading', attrs: { textAlign: null, level: 2 }, content: [{ type: 'text', text: marker }] };
  const content = [heading];
  for (let n = 0; n * 100 < words; n++) content.push(paragraph(Math.min(100, words - n * 100), n));
  return { type: 'doc', content };
}

function seedBook(dataDir, title, chapters) {
  const id = crypto.randomUUID();
  const dirName = `${id}-${title.replace(/[^a-zA-Z0-9]/g, '_').toLowerCase()}`;
  const folder = join(dataDir, 'content', dirName);
  mkdirSync(folder, { recursive: true });
  const body = chapters.map((doc, i) => {
    const item = { id: crypto.randomUUID(), type: 'chapter', title: `Chapter ${i + 1}`, content: '' };
    writeFileSync(join(folder, `${item.id}.json`), JSON.stringify(doc, null, 2));
    return item;
  });
  const structure = { front: [], body, back: [], research: [] };
  writeFileSync(join(folder, 'structure.json'), JSON.stringify(structure, null, 2));
  const now = Date.now();
  const lastEdited = new Date(now).toISOString();
  return { id, title, subtitle: '', author: 'Bench', coverColor: '#0f766e', lastModified: now, dirName, lastEdited };
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const median = (values) => percentile(values, 50);
const ms = (value) => `${value.toFixed(1)} ms`;

// In the page from its start: each keystroke's time to the end of the frame that shows it, the
// long tasks, and the item writes.
function instrument() {
  window.__bench = { frames: [], keys: [], longTasks: [], writes: [] };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.__bench.longTasks.push({ start: entry.startTime, duration: entry.duration });
    }
  }).observe({ type: 'longtask', buffered: true });
  window.addEventListener(
    'keydown',
    (event) => {
      const start = event.timeStamp;
      window.__bench.keys.push(start);
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.__bench.frames.push(performance.now() - start);
        channel.port2.postMessage(null);
      });
    },
    true,
  );
  const fetch = window.fetch;
  window.fetch = async (url, init) => {
    const write = String(url).includes('write_text_file');
    const start = performance.now();
    try {
      return await fetch(url, init);
    } finally {
      if (write) window.__bench.writes.push({ start, end: performance.now() });
    }
  };
}

async function library(page) {
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
}

async function openBook(page, title, marker, lastChapter) {
  await page.getByRole('button', { name: `Open ${title}` }).waitFor();
  return page.evaluate(
    ([name, mark, last]) =>
      new Promise((resolve) => {
        const button = document.querySelector(`button[aria-label="Open ${CSS.escape(name)}"]`);
        const start = performance.now();
        const check = () => {
          const text = document.querySelector('[aria-label="Manuscript text"]')?.textContent ?? '';
          const sidebar = document.querySelector('aside[aria-label="Manuscript"]')?.textContent ?? '';
          if (text.startsWith(mark) && sidebar.includes(last)) resolve(performance.now() - start);
          else requestAnimationFrame(check);
        };
        button.click();
        requestAnimationFrame(check);
      }),
    [title, marker, lastChapter],
  );
}

async function back(page) {
  await page.getByRole('button', { name: 'Back to Library' }).click();
  await library(page);
}

async function typing(page, title) {
  await page.getByRole('button', { name: `Open ${title}` }).click();
  const manuscript = page.getByRole('textbox', { name: 'Manuscript text' });
  await manuscript.waitFor();
  await manuscript.click();
  await page.keyboard.press('Control+End');
  await page.evaluate(() => {
    window.__bench.frames.length = 0;
    window.__bench.keys.length = 0;
    window.__bench.longTasks.length = 0;
    window.__bench.writes.length = 0;
  });
  // Bursts of typing with pauses longer than the autosave delay, so saves run between them.
  for (let sent = 0; sent < KEYSTROKES; ) {
    for (let i = 0; i < 25 && sent < KEYSTROKES; i++, sent++) {
      await page.keyboard.press(WORDS[sent % WORDS.length][0]);
      await page.waitForTimeout(35);
    }
    await page.waitForTimeout(900);
  }
  await page.waitForTimeout(1000);
  const { frames, keys, longTasks, writes } = await page.evaluate(() => window.__bench);
  // A save runs from its timer, the autosave delay after the last keystroke, to the end of its
  // writes; the long tasks in that span are the save's own.
  const inSave = (t) =>
    writes.some((w) => {
      const lastKey = Math.max(...keys.filter((k) => k < w.start));
      return t.start >= lastKey + 0.8 * AUTOSAVE_DELAY_MS && t.start <= w.end;
    });
  const saveTasks = longTasks.filter(inSave);
  await back(page);
  return { frames, writes: writes.length, longTasks, saveTasks };
}

const chapters = (count) => Array.from({ length: count }, (_, i) => chapter(3000, `Opening of ${i + 1}`));

const home = makeHome();
const dataDir = join(home.appData, 'data');
const books = [
  seedBook(dataDir, 'Short Chapter', [chapter(200, 'Short chapter opening')]),
  seedBook(dataDir, 'Long Chapter', [chapter(20000, 'Long chapter opening')]),
  seedBook(dataDir, 'Three Chapters', chapters(3)),
  seedBook(dataDir, 'Hundred Chapters', chapters(100)),
];
writeFileSync(join(dataDir, 'books.json'), JSON.stringify(books, null, 2));

const harness = await startHarness({ home });
const browser = await launchBrowser();
try {
  await browser.context.addInitScript(instrument);
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  await page.goto(harness.url);
  await library(page);

  // Loads the editor module once, so neither book pays for it.
  await openBook(page, 'Short Chapter', 'Short chapter opening', 'Chapter 1');
  await back(page);

  const openings = { 3: [], 100: [] };
  for (let i = 0; i < OPENINGS; i++) {
    openings[3].push(await openBook(page, 'Three Chapters', 'Opening of 1', 'Chapter 3'));
    await back(page);
    openings[100].push(await openBook(page, 'Hundred Chapters', 'Opening of 1', 'Chapter 100'));
    await back(page);
  }

  const short = await typing(page, 'Short Chapter');
  const long = await typing(page, 'Long Chapter');

  console.log(`Typing, keystroke to the end of the next frame (${KEYSTROKES} keystrokes each):`);
  for (const [name, run] of [['200 words', short], ['20,000 words', long]]) {
    const { frames } = run;
    const figures = `median ${ms(median(frames))}, p95 ${ms(percentile(frames, 95))}, max ${ms(Math.max(...frames))}`;
    console.log(`  ${name.padEnd(13)} ${figures}`);
  }
  const typingRatio = percentile(long.frames, 95) / percentile(short.frames, 95);
  console.log(`  p95 ratio 20,000 / 200 words: ${typingRatio.toFixed(2)} (target at most 1.5)`);

  const longest = (tasks) => (tasks.length ? Math.max(...tasks.map((t) => t.duration)) : 0);
  console.log(`Autosave in the 20,000-word chapter: ${long.writes} writes`);
  const tasks = (list) => `${list.length}, longest ${ms(longest(list))}`;
  console.log(`  long tasks (over ${LONG_TASK_MS} ms) of the saves: ${tasks(long.saveTasks)} (target: none)`);
  console.log(`  long tasks during the whole typing run: ${tasks(long.longTasks)}`);

  console.log(`Opening a book, outline and first chapter on screen (${OPENINGS} openings each):`);
  console.log(`  3 chapters    median ${ms(median(openings[3]))}`);
  console.log(`  100 chapters  median ${ms(median(openings[100]))}`);
  const openRatio = median(openings[100]) / median(openings[3]);
  console.log(`  ratio 100 / 3 chapters: ${openRatio.toFixed(2)} (target at most 2)`);
} finally {
  await browser.close();
  await harness.stop();
}
