// What the export suites share: a stored book, epubcheck's findings on a file and the entries
// inside it.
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
