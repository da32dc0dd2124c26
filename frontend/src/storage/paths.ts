import type { BookRecord } from './types';

export const DATA_DIR = 'data';
export const CONTENT_DIR = `${DATA_DIR}/content`;
export const LIBRARY_INDEX = `${DATA_DIR}/books.json`;
export const STRUCTURE_FILE = 'structure.json';
export const BACKUP_SUFFIX = '.backup';
/** Put with a time after the name of a file that could not be read, kept before a write replaced it. */
export const DAMAGED_SUFFIX = '.damaged-';
/** Put with a fingerprint after the name of an item file, for a copy of the page as it was stored. */
export const KEPT_SUFFIX = '.kept-';

// Keeps a new book's folder name inside the usual 255-byte limit of a file name.
const MAX_TITLE_PART = 200;

function titlePart(title: string): string {
  return title.replace(/[^a-zA-Z0-9]/g, '_').toLowerCase();
}

/** The folder name a book without a stored `dirName` has always used. */
export function legacyDirName(id: string, title: string): string {
  return `${id}-${titlePart(title)}`;
}

/** The folder name given to a new book. */
export function newDirName(id: string, title: string): string {
  return `${id}-${titlePart(title).slice(0, MAX_TITLE_PART)}`;
}

// Names that would give a file the storage itself keeps in these folders: the outline and the index.
const RESERVED_NAMES = new Set(['structure', 'books']);

/**
 * Whether a name taken from a stored record or outline can name a file or folder of its own: one
 * plain path component that steps nowhere else and is none of the storage's own files.
 */
export function isPlainName(name: string): boolean {
  return (
    name !== '' &&
    name !== '.' &&
    !name.includes('..') &&
    // Separators, and control characters, which no file name of ours holds.
    !/[/\\\u0000-\u001f\u007f]/.test(name) &&
    !RESERVED_NAMES.has(name.toLowerCase())
  );
}

export function assertSafeName(name: string, what: string): string {
  if (!isPlainName(name)) throw new Error(`Invalid ${what}: ${JSON.stringify(name)}`);
  return name;
}

export function bookDir(book: BookRecord): string {
  const name = book.dirName ? book.dirName : legacyDirName(book.id, book.title ?? '');
  return `${CONTENT_DIR}/${assertSafeName(name, 'book folder')}`;
}

export function itemFile(dir: string, itemId: string): string {
  return `${dir}/${assertSafeName(itemId, 'item id')}.json`;
}
