// The benchmark's book, the same as bench-epub's: 100 chapters of 2,000 words from a small
// vocabulary and a 3 MB cover, and its files as the program keeps them.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const CHAPTERS = 100;
export const WORDS_PER_CHAPTER = 2000;
export const COVER_SIZE = 3_000_000;
export const TITLE = 'The Long Tide';
export const AUTHOR = 'Mara Quill';

// bench-epub's chapters: paragraphs of 60 to 139 words from a small vocabulary, by the same
// linear congruential generator.
export function makeParagraphs() {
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
export function makeCover() {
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
export const editorDocument = (paragraphs) => ({ type: 'doc', content: paragraphs.map(paragraph) });

// The book as the program keeps it: the library index, the outline and one file per chapter.
export function seedBook(appData, book) {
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
