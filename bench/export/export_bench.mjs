// The whole EPUB export of a 100-chapter, 200,000-word book with a 3 MB cover, in Chromium through
// the harness: from the click on the export action to the exporter's success, against the host-only
// time of bench-epub on the same book and against pandoc on the same text, with the longest
// main-thread task of the page meanwhile and where the time goes.
//
// The book is bench-epub's own (the same words and the same cover, made the same way), written into
// the item files as editor documents before the harness starts. The page is driven over the
// DevTools pipe without the inspector's network domain (see pipeBrowser.mjs), so that its
// main-thread tasks are its own. With PROFILE=1 it also prints the page's functions that took the
// most time during the export.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { makeHome, startHarness } from '../../tests/lib/harness.mjs';
import { launchPage } from './pipeBrowser.mjs';

const CHAPTERS = 100;
const WORDS_PER_CHAPTER = 2000;
const COVER_SIZE = 3_000_000;
const TITLE = 'The Long Tide';
const AUTHOR = 'Mara Quill';
const LONG_TASK_LIMIT_MS = 200;

const benchEpub = process.env.TOMEWEAVE_BENCH_EPUB;
if (!benchEpub) throw new Error('TOMEWEAVE_BENCH_EPUB must name the bench-epub binary');
const frontend = fileURLToPath(new URL('../../frontend', import.meta.url));
const { build } = await import(pathToFileURL(join(frontend, 'node_modules/vite/dist/node/index.js')).href);

// bench-epub's chapters: paragraphs of 60 to 139 words from a small vocabulary, by the same
// linear congruential generator.
function makeParagraphs() {
  const vocabulary = [
    'the', 'sea', 'keeper', 'light', 'climbed', 'stairs', 'night', 'storm', 'harbour', 'boats', 'rope',
    'lamp', 'oil', 'she', 'counted', 'waves', 'and', 'of', 'a', 'in', 'morning', 'tide', 'quiet', 'ledger',
    'wind', 'gulls', 'under', 'over', 'breath', 'clock', 'iron', 'salt',
  ];
  let seed = 2024;
  const book = [];
  for (let k = 0; k < CHAPTERS; k++) {
    const chapter = [];
    let words = 0;
    while (words < WORDS_PER_CHAPTER) {
      const picked = [];
      const length = 60 + (seed % 80);
      for (let w = 0; w < length && words < WORDS_PER_CHAPTER; ++w, ++words) {
        seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
        picked.push(vocabulary[(seed >>> 16) % vocabulary.length]);
      }
      chapter.push(`${picked.join(' ')}.`);
    }
    book.push(chapter);
  }
  return book;
}

// bench-epub's cover: a valid JPEG padded with comment segments of pseudo-random bytes.
function makeCover() {
  const bytes = [0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46];
  bytes.push(0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00);
  let seed = 0x2545f491;
  for (let padding = COVER_SIZE; padding > 0; ) {
    const chunk = Math.min(padding, 65533);
    bytes.push(0xff, 0xfe, (chunk + 2) >> 8, (chunk + 2) & 0xff);
    for (let i = 0; i < chunk; i++) {
      seed = (seed ^ (seed << 13)) >>> 0;
      seed = (seed ^ (seed >>> 17)) >>> 0;
      seed = (seed ^ (seed << 5)) >>> 0;
      bytes.push(seed >>> 24);
    }
    padding -= chunk;
  }
  bytes.push(0xff, 0xdb, 0x00, 0x43, 0x00, ...new Array(64).fill(0x01));
  bytes.push(0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00);
  for (const tableClass of [0x00, 0x10]) {
    bytes.push(0xff, 0xc4, 0x00, 0x14, tableClass, 0x01, ...new Array(16).fill(0));
  }
  bytes.push(0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x3f, 0xff, 0xd9);
  return Buffer.from(bytes);
}

const paragraph = (text) => ({
  type: 'paragraph',
  attrs: { textAlign: null },
  content: [{ type: 'text', text }],
});
const editorDocument = (paragraphs) => ({ type: 'doc', content: paragraphs.map(paragraph) });

// The book as the program keeps it: the library index, the outline and one file per chapter.
function seedBook(appData, book) {
  const id = crypto.randomUUID();
  const dirName = `${id}-the_long_tide`;
  const folder = join(appData, 'data', 'content', dirName);
  mkdirSync(folder, { recursive: true });
  const body = book.map((paragraphs, k) => {
    const item = { id: crypto.randomUUID(), type: 'chapter', title: `Chapter ${k + 1}`, content: '' };
    writeFileSync(join(folder, `${item.id}.json`), JSON.stringify(editorDocument(paragraphs), null, 2));
    return item;
  });
  const structure = { front: [], body, back: [], research: [] };
  writeFileSync(join(folder, 'structure.json'), JSON.stringify(structure, null, 2));
  const now = Date.now();
  const record = { id, title: TITLE, subtitle: '', author: AUTHOR, coverColor: '#0f766e', lastModified: now };
  const index = [{ ...record, dirName, lastEdited: new Date(now).toISOString() }];
  writeFileSync(join(appData, 'data', 'books.json'), JSON.stringify(index, null, 2));
}

// In the page from its start: long tasks, every IPC call's start and end, the big JSON encodings,
// the click on the export action and the exporter's success line; and a way to find a button by its
// accessible name.
function instrument() {
  window.__button = (name) =>
    [...document.querySelectorAll('button')].find(
      (b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === name,
    );
  const bench = (window.__bench = { longTasks: [], calls: [], encodings: [], click: null, saved: null });
  new PerformanceObserver((list) => {
    for (const task of list.getEntries()) {
      bench.longTasks.push({ start: task.startTime, duration: task.duration });
    }
  }).observe({ type: 'longtask', buffered: true });
  const fetch = window.fetch;
  window.fetch = async (url, init) => {
    const command = decodeURIComponent(String(url).split('/__ipc/')[1] ?? '');
    const body = init?.body;
    const bytes = body?.byteLength ?? body?.length ?? 0;
    const call = { command, start: performance.now(), end: null, bytes };
    if (bytes < 1000) call.body = typeof body === 'string' ? body : new TextDecoder().decode(body);
    bench.calls.push(call);
    try {
      return await fetch(url, init);
    } finally {
      call.end = performance.now();
    }
  };
  const stringify = JSON.stringify;
  JSON.stringify = function (...args) {
    const start = performance.now();
    const text = stringify.apply(this, args);
    if (text?.length > 1e6) bench.encodings.push({ start, end: performance.now(), length: text.length });
    return text;
  };
  const log = console.log;
  console.log = function (...args) {
    if (String(args[0]).startsWith('EPUB saved successfully')) bench.saved = performance.now();
    return log.apply(this, args);
  };
  document.addEventListener(
    'click',
    (event) => {
      const button = event.target instanceof Element ? event.target.closest('button') : null;
      if (button?.textContent === 'Export EPUB') bench.click = performance.now();
    },
    true,
  );
}

// The converter bundled from the sources, to time the conversion alone on the same documents.
async function bundleConverter() {
  const result = await build({
    configFile: false,
    root: frontend,
    logLevel: 'silent',
    build: { write: false, lib: { entry: 'src/epub/convert.ts', formats: ['iife'], name: 'benchConvert' } },
  });
  return (Array.isArray(result) ? result[0] : result).output[0].code;
}

// The page's functions by the time the profiler saw them running, the heaviest first.
async function startProfile(page) {
  await page.send('Profiler.enable');
  await page.send('Profiler.setSamplingInterval', { interval: 1000 });
  await page.send('Profiler.start');
  return async () => {
    const { profile } = await page.send('Profiler.stop');
    const nodes = new Map(profile.nodes.map((node) => [node.id, node.callFrame]));
    const self = new Map();
    profile.samples.forEach((id, i) => {
      const frame = nodes.get(id);
      const key = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber}`;
      self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
    });
    const heaviest = [...self].sort((a, b) => b[1] - a[1]).slice(0, 20);
    return heaviest.map(([key, time]) => `${time.toFixed(0).padStart(6)} ms ${key}`).join('\n');
  };
}

function runBenchEpub() {
  const output = execFileSync(benchEpub, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  const seconds = (label) => Number(new RegExp(`\\(${label}\\)[^\\d]*([\\d.]+) s`).exec(output)?.[1]);
  const json = /([\d.]+) MB of JSON/.exec(output)?.[1];
  return { output, host: seconds('a') * 1000, pandoc: seconds('c') * 1000, json };
}

const longest = (tasks) => Math.max(0, ...tasks.map((t) => t.duration));
const span = (calls) =>
  calls.length ? Math.max(...calls.map((c) => c.end)) - Math.min(...calls.map((c) => c.start)) : 0;

// Picks the cover, exports the book and takes the page's figures; the extra timings come after
// the export, in the same page.
async function measure(page, harness, coverPath) {
  const click = (name) => page.evaluate(`__button(${JSON.stringify(name)}).click()`);
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `(${instrument})();` });
  await page.send('Page.navigate', { url: harness.url });
  await page.waitFor(`!!window.__button?.(${JSON.stringify(`Open ${TITLE}`)})`);
  await click(`Open ${TITLE}`);
  await page.waitFor(`!!document.querySelector('[aria-label="Manuscript text"]')`);
  await click('Export');
  await page.waitFor(`!!__button('Export EPUB')`);

  // The file input the cover button opens, given the file as a chooser would.
  const pickStart = await page.evaluate('performance.now()');
  const { root } = await page.send('DOM.getDocument', { depth: 0 });
  const input = await page.send('DOM.querySelector', {
    nodeId: root.nodeId,
    selector: '[role="dialog"] input[type="file"]',
  });
  await page.send('DOM.setFileInputFiles', { nodeId: input.nodeId, files: [coverPath] });
  await page.waitFor(`!!document.querySelector('img[alt="Cover preview"]')`);
  const pickEnd = await page.evaluate('performance.now()');

  const target = join(harness.home.home, 'Documents', 'long-tide.epub');
  mkdirSync(dirname(target), { recursive: true });
  await harness.dialogAnswers([target]);
  await page.evaluate('__bench.calls.length = 0');
  const stopProfile = process.env.PROFILE ? await startProfile(page) : null;
  await click('Export EPUB');
  await page.waitFor('__bench.saved !== null', 120000);
  const profile = stopProfile ? await stopProfile() : null;
  // The long-task observer reports a little late.
  await new Promise((resolve) => setTimeout(resolve, 300));
  const run = await page.evaluate('__bench');

  const itemReads = run.calls
    .filter((c) => c.command === 'plugin:fs|read_text_file' && !c.body.includes('books.json'))
    .map((c) => c.body);
  const readsAlone = await page.call(async (bodies) => {
    const start = performance.now();
    const url = `${location.origin}/__ipc/${encodeURIComponent('plugin:fs|read_text_file')}`;
    const read = async (body) => JSON.parse(await (await fetch(url, { method: 'POST', body })).text());
    await Promise.all(bodies.map(read));
    return performance.now() - start;
  }, itemReads);
  await page.evaluate(await bundleConverter());
  const conversion = await page.call((docs) => {
    const start = performance.now();
    for (const doc of docs) window.benchConvert.convertToHtml(doc, 'thin-rule');
    return performance.now() - start;
  }, makeParagraphs().map(editorDocument));

  const calls = (command) => run.calls.filter((c) => c.command === command);
  const [save] = calls('plugin:dialog|save');
  const reads = calls('plugin:fs|read_text_file');
  const [host] = calls('export_epub');
  // From the start of the JSON encoding of the export's arguments to the host call: the arguments'
  // text, its UTF-8 bytes and the cover's text put in.
  const [args] = run.encodings.filter((e) => e.start >= run.click && e.start <= host.start).slice(-1);
  const encoding = args ? host.start - args.start : 0;
  const within = (from, to) => run.longTasks.filter((t) => t.start + t.duration >= from && t.start <= to);
  return {
    pick: pickEnd - pickStart,
    pickTasks: within(pickStart, pickEnd),
    total: run.saved - run.click,
    save: save.end - run.click,
    loadsAndConversion: host.start - save.end - encoding,
    reads: reads.length,
    readSpan: span(reads),
    itemReads: itemReads.length,
    readsAlone,
    conversion,
    encoding,
    body: host.bytes,
    host: host.end - host.start,
    after: run.saved - host.end,
    longTasks: within(run.click, run.saved),
    file: statSync(target).size,
    profile,
  };
}

function report(f, epub) {
  const ms = (value) => `${value.toFixed(0)} ms`.padStart(9);
  const inline = (value) => `${value.toFixed(0)} ms`;
  const mb = (bytes) => `${(bytes / 1e6).toFixed(2)} MB`;
  const lines = [
    `book: ${CHAPTERS} chapters, ${CHAPTERS * WORDS_PER_CHAPTER} words, ${mb(COVER_SIZE)} cover`,
    `cover picked and shown: ${inline(f.pick)}, longest task meanwhile ${inline(longest(f.pickTasks))}`,
    "export, from the click on the export action to the exporter's success:",
    `  (e) end to end       ${ms(f.total)}  (a ${mb(f.file)} file)`,
    `      save dialog      ${ms(f.save)}  (answered by the harness)`,
    `      loads+conversion ${ms(f.loadsAndConversion)}  (${f.reads} file reads over ${inline(f.readSpan)};`,
    `        alone: the ${f.itemReads} item files read together ${inline(f.readsAlone)},` +
      ` the conversion ${inline(f.conversion)})`,
    `      request encoding ${ms(f.encoding)}  (${mb(f.body)} of JSON; bench-epub's: ${epub.json} MB)`,
    `      host call        ${ms(f.host)}  (sending, decoding, building and writing the file)`,
    `      after the answer ${ms(f.after)}`,
    `  longest main-thread task ${inline(longest(f.longTasks))} (target <= ${LONG_TASK_LIMIT_MS} ms);` +
      ` tasks over 50 ms: ${f.longTasks.map((t) => t.duration.toFixed(0)).join(', ') || 'none'}`,
  ];
  if (Number.isFinite(epub.host)) {
    const ratio = (f.total / epub.host).toFixed(2);
    lines.push(`  (a) host only (bench-epub) ${ms(epub.host)}   e/a = ${ratio} (target <= 3)`);
  } else {
    lines.push(`  (a) bench-epub gave no host figure:\n${epub.output}`);
  }
  if (Number.isFinite(epub.pandoc)) {
    const ratio = (epub.pandoc / f.total).toFixed(1);
    lines.push(`  (c) pandoc, same text and cover ${ms(epub.pandoc)}   c/e = ${ratio} (target >= 10)`);
  } else {
    lines.push('  (c) pandoc not installed: c/e not measured');
  }
  if (f.profile) lines.push('the heaviest functions during the export:', f.profile);
  console.log(lines.join('\n'));
}

const work = mkdtempSync(join(tmpdir(), 'tomeweave-export-bench-'));
const coverPath = join(work, 'cover.jpg');
writeFileSync(coverPath, makeCover());
const home = makeHome();
seedBook(home.appData, makeParagraphs());
const harness = await startHarness({ home });
const page = await launchPage();
let figures;
try {
  figures = await measure(page, harness, coverPath);
} finally {
  await page.close();
  await harness.stop();
  rmSync(work, { recursive: true, force: true });
}
report(figures, runBenchEpub());
