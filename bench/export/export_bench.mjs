// The whole EPUB export of a 100-chapter, 200,000-word book with a 3 MB cover, in Chromium through
// the harness: from the click on the export action to the exporter's success, against the host-only
// time of bench-epub on the same book and against pandoc on the same text, with the longest
// main-thread task of the page meanwhile and where the time goes. Then the same export in the
// desktop program, the figure its users see: from the answer of its save dialog to the success,
// with the longest time its window drew no frame.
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
import { CHAPTERS, COVER_SIZE, TITLE, WORDS_PER_CHAPTER, editorDocument, makeCover, makeParagraphs, seedBook } from './benchBook.mjs';
import { measureDesktop } from './desktopExport.mjs';
import { instrument, longest, phases } from './pageFigures.mjs';
import { launchPage } from './pipeBrowser.mjs';

const LONG_TASK_LIMIT_MS = 200;

const benchEpub = process.env.TOMEWEAVE_BENCH_EPUB;
if (!benchEpub) throw new Error('TOMEWEAVE_BENCH_EPUB must name the bench-epub binary');
const frontend = fileURLToPath(new URL('../../frontend', import.meta.url));
const { build } = await import(pathToFileURL(join(frontend, 'node_modules/vite/dist/node/index.js')).href);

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

  const within = (from, to) => run.longTasks.filter((t) => t.start + t.duration >= from && t.start <= to);
  return {
    ...phases(run),
    pick: pickEnd - pickStart,
    pickTasks: within(pickStart, pickEnd),
    itemReads: itemReads.length,
    readsAlone,
    conversion,
    file: statSync(target).size,
    profile,
  };
}

function report(f, d, epub) {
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
    `  after the save dialog ${inline(f.afterDialog)}, longest time without a frame meanwhile ${inline(f.frameGap)}`,
  ];
  const desktop = [
    'the same export in the desktop program (WebKitGTK under Xvfb), from the answer of its save dialog:',
    `  (d) after the dialog ${ms(d.afterDialog)}  (a ${mb(d.file)} file)` +
      `   d/(e after the dialog) = ${(d.afterDialog / f.afterDialog).toFixed(2)}`,
    `      loads+conversion ${ms(d.loadsAndConversion)}  (${d.reads} file reads over ${inline(d.readSpan)})`,
    `      request encoding ${ms(d.encoding)}  (${mb(d.body)} of JSON)`,
    `      host call        ${ms(d.host)}  (sending, decoding, building and writing the file)`,
    `      after the answer ${ms(d.after)}`,
    `  longest time without a frame ${inline(d.frameGap)} (Chromium: ${inline(f.frameGap)})`,
  ];
  if (Number.isFinite(epub.host)) {
    const ratio = (f.total / epub.host).toFixed(2);
    lines.push(`  (a) host only (bench-epub) ${ms(epub.host)}   e/a = ${ratio} (target <= 3)`);
    desktop.push(`  d/a = ${(d.afterDialog / epub.host).toFixed(2)} (the desktop export against the host alone)`);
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
  console.log([...lines, ...desktop].join('\n'));
}

const work = mkdtempSync(join(tmpdir(), 'tomeweave-export-bench-'));
const coverPath = join(work, 'cover.jpg');
writeFileSync(coverPath, makeCover());
const home = makeHome();
seedBook(home.appData, makeParagraphs());
const harness = await startHarness({ home });
const page = await launchPage();
let figures;
let desktop;
try {
  try {
    figures = await measure(page, harness, coverPath);
  } finally {
    await page.close();
    await harness.stop();
  }
  desktop = await measureDesktop(coverPath);
} finally {
  rmSync(work, { recursive: true, force: true });
}
report(figures, desktop, runBenchEpub());
