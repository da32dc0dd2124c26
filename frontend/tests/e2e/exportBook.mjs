// What the export suites share: a stored book, epubcheck's findings on a file and the entries
// inside it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A 2×2 red PNG.
export const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);

// A book as the program keeps it: the library index, the outline and one file per item with
// content. Returns the book's folder.
export function storeBook(appData, book, structure, contents) {
  const folder = join(appData, 'data', 'content', book.dirName);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(appData, 'data', 'books.json'), JSON.stringify([book], null, 2));
  writeFileSync(join(folder, 'structure.json'), JSON.stringify(structure, null, 2));
  for (const [id, content] of Object.entries(contents)) {
    writeFileSync(join(folder, `${id}.json`), JSON.stringify(content, null, 2));
  }
  return folder;
}

// Every error and warning epubcheck reports, one line each, and its whole output for a failure.
export function epubcheck(file) {
  const work = mkdtempSync(join(tmpdir(), 'tomeweave-epubcheck-'));
  const report = join(work, 'report.json');
  let output = '';
  try {
    const jvm = ['-XX:TieredStopAtLevel=1', '-XX:+UseSerialGC'];
    output = execFileSync('java', [...jvm, '-jar', '/usr/share/java/epubcheck.jar', file, '--json', report], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  } catch (error) {
    output = `${error.stdout}${error.stderr}`;
  }
  try {
    const { messages } = JSON.parse(readFileSync(report, 'utf8'));
    const findings = messages
      .filter((m) => ['FATAL', 'ERROR', 'WARNING'].includes(m.severity))
      .map((m) => `${m.severity} ${m.ID} ${m.locations[0]?.path ?? ''}: ${m.message}`);
    return { findings, output };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

export const entry = (file, name) => execFileSync('unzip', ['-p', file, name], { encoding: 'utf8' });
export const entryBytes = (file, name) => execFileSync('unzip', ['-p', file, name]);
export const entryNames = (file) => execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).split('\n');

export const pandoc = (file, ...args) => execFileSync('pandoc', [file, ...args], { encoding: 'utf8' });

// That `text` (a page, or what a reader shows of a book) holds each of `parts`, in that order.
export function assertInOrder(text, parts, what) {
  let from = 0;
  for (const part of parts) {
    const at = text.indexOf(part, from);
    assert.ok(at >= 0, `${what} holds "${part}" after what comes before it:\n${text}`);
    from = at + part.length;
  }
}

// Stored pages a conversion reading its input carelessly gets wrong, each with the texts its page
// must hold in order: HTML whose names and ids are those of the members a conversion reads (WebKit
// lets a parsed document's named elements stand in for its own members, every engine a form's
// fields for the form's), and style values that, split at every semicolon, give CSS a reader refuses
// or a declaration made of text inside a string.
const STYLE_VALUES = [
  "font-family:'foo[a];color:red;'",
  'font-family:foo}color=red;',
  'font-family:foo{bar;',
  'color:{red}',
  'color:',
  'color:rgb(1,2,3',
  "content:'red",
  'color: red; background: url(https://example.com/b.png); font-weight: bold',
];
export const TRICKY_PAGES = [
  {
    title: 'Named createElement',
    content:
      '<p>CREATE-BEFORE</p><img src=x name=createElement><object id="createElement">CREATE-OBJECT</object>' +
      '<p>CREATE-AFTER</p>',
    texts: ['CREATE-BEFORE', 'CREATE-OBJECT', 'CREATE-AFTER'],
  },
  {
    title: 'Named body',
    content: '<p>BODY-BEFORE</p><img name="body"><p>BODY-AFTER</p>',
    texts: ['BODY-BEFORE', 'BODY-AFTER'],
  },
  {
    title: 'Named form fields',
    content:
      '<form><input name=nodeType><input name=childNodes><input name=exit><input name=localName>' +
      '<input name=namespaceURI><input name=attributes><p>FORM-TEXT</p>FORM-LOOSE</form><p>FORM-AFTER</p>',
    texts: ['FORM-TEXT', 'FORM-LOOSE', 'FORM-AFTER'],
  },
  {
    title: 'Style values',
    content: STYLE_VALUES.map((style, i) => `<p style="${style}">STYLED-${i}</p>`).join(''),
    texts: STYLE_VALUES.map((_, i) => `STYLED-${i}`),
  },
];
