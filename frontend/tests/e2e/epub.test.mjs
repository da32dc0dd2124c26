// The EPUB exporter in Debian's Chromium against the harness: a rich book stored in the program's
// own files goes through the save dialog and the host's export, and epubcheck passes the result.
// The exporter module is bundled from the sources and run in the harness page as it is.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { build } from 'vite';

import { launchBrowser } from '../../../tests/lib/browser.mjs';
import { startHarness } from '../../../tests/lib/harness.mjs';
import { TRICKY_PAGES, assertInOrder, entry, entryNames, epubcheck, storeBook } from './exportBook.mjs';

const frontend = fileURLToPath(new URL('../..', import.meta.url));
const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

let harness;
let browser;
let page;
const pageErrors = [];
const consoleLines = [];

async function bundleExporter() {
  const result = await build({
    configFile: false,
    root: frontend,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: { entry: 'src/epub/EpubExporter.ts', formats: ['iife'], name: 'epubExporterModule' },
    },
  });
  return (Array.isArray(result) ? result[0] : result).output[0].code;
}

const t = (value, ...marks) => ({
  type: 'text',
  text: value,
  ...(marks.length ? { marks: marks.map((type) => ({ type })) } : {}),
});
const n = (type, attrs, ...content) => ({ type, ...(attrs ? { attrs } : {}), content });
const p = (...content) => n('paragraph', null, ...content);
const row = (...cells) => n('tableRow', null, ...cells);
const cell = (type, value) =>
  n(type, { colspan: 1, rowspan: 1, colwidth: null, align: null }, p(t(value, 'bold')));

const richChapter = {
  type: 'doc',
  content: [
    n('heading', { level: 2, textAlign: null }, t('Arrival & <departure>', 'italic')),
    p(
      t('Plain, '),
      t('bold', 'bold'),
      t(' '),
      t('both', 'italic', 'bold'),
      t(' '),
      t('under', 'underline'),
      t(' '),
      t('struck', 'strike'),
    ),
    p(
      t('code', 'code'),
      t(' and a '),
      t('link', 'link'),
      { type: 'hardBreak' },
      t('after a break with "quotes" & \'apostrophes\''),
    ),
    n('paragraph', { textAlign: 'center' }, t('Centred\u0007 text with control\u0000 characters\u001b')),
    n('heading', { level: 9 }, t('Too deep a heading')),
    n(
      'bulletList',
      null,
      n('listItem', null, p(t('one')), n('orderedList', { start: 4 }, n('listItem', null, p(t('nested'))))),
      n('listItem', null, p(t('two'))),
    ),
    n('blockquote', null, p(t('A quotation.'))),
    { type: 'horizontalRule' },
    {
      type: 'image',
      attrs: { src: `data:image/png;base64,${PNG_BASE64}`, alt: 'A "tiny" dot', title: null },
    },
    n(
      'table',
      null,
      row(cell('tableHeader', 'Name'), cell('tableHeader', 'Place'), cell('tableHeader', 'Year')),
      row(cell('tableCell', 'Ann'), cell('tableCell', 'Harbour'), cell('tableCell', '1901')),
      row(cell('tableCell', 'Bo'), cell('tableCell', 'Hill & Dale'), cell('tableCell', '1902')),
    ),
    n('table', null, row()),
    n('bulletList', null),
    n('codeBlock', { language: null }, t('const kept = a < b;')),
    n('callout', null, p(t('unknown'))),
    p(),
  ],
};

const copyright = {
  penName: 'J. Pen',
  year: 2026,
  edition: 'First Edition',
  publisher: 'Harbour & Hill <Press>',
  isbn: { epub: '978-0-00-000000-1', paperback: '978-0-00-000000-2', hardcover: '', pdf: '' },
  rights: {
    allRights: true,
    moralRights: true,
    externalContent: true,
    designations: false,
    additionalClause: false,
    fiction: true,
  },
};

const items = {
  copyright: { id: 'i-copyright', type: 'copyright', title: 'Copyright', content: '' },
  toc: { id: 'i-toc', type: 'toc', title: 'Start Contents', content: '' },
  dedication: { id: 'i-dedication', type: 'dedication', title: 'For <Ann> & "Bo"', content: '' },
  one: { id: 'i-one', type: 'chapter', title: 'Chapter 1: Arrival', content: '' },
  part: {
    id: 'i-part',
    type: 'part',
    title: 'Part Two',
    content: '',
    chapters: [{ id: 'i-inside', type: 'chapter', title: 'Inside the part', content: '' }],
  },
  stored: { id: 'i-stored', type: 'chapter', title: 'Chapter 3 \u0001with a control character', content: '' },
  empty: { id: 'i-empty', type: 'chapter', title: 'Interlude', content: '' },
  afterword: { id: 'i-afterword', type: 'page', title: 'Afterword', content: '' },
};
// Pages after the afterword, with the texts each must hold in order.
const backPages = [
  ...TRICKY_PAGES,
  { title: 'Stored as a list', content: '["<p>ARR-TEXT</p>"]', texts: ['ARR-TEXT'] },
].map(({ title, content, texts }, i) => ({
  item: { id: `i-back-${i}`, type: 'page', title, content: '' },
  content,
  texts,
}));

const contents = {
  'i-copyright': JSON.stringify(copyright),
  'i-toc': JSON.stringify({ depth: 1, title: 'Contents' }),
  'i-dedication': 'For Ann&nbsp;&amp; Bo<br>always<p>with unclosed <em>tags',
  'i-one': richChapter,
  'i-part': { type: 'doc', content: [p(t('The second part opens.'))] },
  'i-stored': `  ${JSON.stringify({ type: 'doc', content: [p(t('Stored as text.'))] })}`,
  'i-afterword': 'Thanks to everyone.',
  ...Object.fromEntries(backPages.map(({ item, content }) => [item.id, content])),
};

const book = {
  id: '6f1c1d9e-1a53-4a2e-9f0e-0d0b7c1e5a11',
  title: 'The Harbour & the <Hill>',
  subtitle: '',
  author: 'Unknown Author',
  coverColor: '#b45309',
  lastModified: 0,
  dirName: '6f1c1d9e-1a53-4a2e-9f0e-0d0b7c1e5a11-the_harbour',
  lastEdited: '1970-01-01T00:00:00.000Z',
};

const structure = {
  front: [items.copyright, items.toc, items.dedication],
  body: [items.one, items.part, items.stored, items.empty],
  back: [items.afterword, ...backPages.map(({ item }) => item)],
  research: [],
};

const settings = {
  debug: true,
  font: 'Crimson Text',
  fontSize: 12,
  lineHeight: 1.5,
  pdf: { pageSize: 'a4', debug: false },
  frontMatter: {
    pdfIncludeTitlePage: true,
    epubIncludeTitlePage: true,
    docxIncludeTitlePage: true,
    markdownIncludeTitlePage: true,
    txtIncludeTitlePage: true,
  },
  chapterHeadingStyle: 'left-large',
  sceneBreakStyle: 'asterisks',
  epub: {
    coverImage: { name: 'cover.png', mimeType: 'image/png', bytes: [...Buffer.from(PNG_BASE64, 'base64')] },
  },
  docx: {},
  markdown: {},
  txt: {},
};

before(async () => {
  const bundle = await bundleExporter();
  harness = await startHarness();
  storeBook(harness.home.appData, book, structure, contents);
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => consoleLines.push(message.text()));
  await page.goto(harness.url);
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
  await page.evaluate(bundle);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

test('a rich book exports to an EPUB that epubcheck passes without errors or warnings', async () => {
  const target = join(harness.home.home, 'Exports', 'harbour.epub');
  mkdirSync(join(harness.home.home, 'Exports'), { recursive: true });
  await harness.dialogAnswers([target]);

  await page.evaluate(
    ({ book, structure, settings }) =>
      new window.epubExporterModule.EpubExporter(book, structure, settings).generate(),
    { book, structure, settings },
  );

  assert.ok(consoleLines.includes(`EPUB saved successfully to: ${target}`), consoleLines.join('\n'));
  const { findings, output } = epubcheck(target);
  assert.deepEqual(findings, [], output);
  assert.deepEqual(pageErrors, []);

  // The title page comes first, the pen name is the author, and the contents page links the host's
  // file of every body page, the part's chapter after the part: four front pages, so the chapters
  // are numbered from 5.
  const opf = entry(target, 'OEBPS/content.opf');
  assert.match(opf, /<dc:creator opf:role="aut">J\. Pen<\/dc:creator>/);
  assert.match(opf, /<dc:title>The Harbour &amp; the &lt;Hill&gt;<\/dc:title>/);
  assert.match(opf, /<spine toc="ncx">\n {4}<itemref idref="id_front_1\.xhtml"\/>/);
  assert.match(entry(target, 'OEBPS/front_1.xhtml'), /<div class="title-page"/);
  const names = entryNames(target);
  const links = [...entry(target, 'OEBPS/front_3.xhtml').matchAll(/href="(chapter_\d+\.xhtml)"/g)].map(
    (m) => m[1],
  );
  assert.deepEqual(links, [5, 6, 7, 8, 9].map((number) => `chapter_${number}.xhtml`));
  for (const link of links) assert.ok(names.includes(`OEBPS/${link}`), link);
  assert.match(
    entry(target, 'OEBPS/chapter_5.xhtml'),
    /<span style="text-decoration: underline;">under<\/span>/,
  );
  assert.match(entry(target, 'OEBPS/chapter_5.xhtml'), /<p>unknown<\/p>/);

  // The afterword is page 10.
  backPages.forEach(({ item, texts }, i) => {
    const file = `OEBPS/back_${11 + i}.xhtml`;
    const body = entry(target, file);
    assert.match(body, new RegExp(`<title>${item.title}</title>`), file);
    assertInOrder(body, texts, file);
  });
});
