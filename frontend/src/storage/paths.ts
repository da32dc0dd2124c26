import type { BookRecord } from './types';

export const DATA_DIR = 'data';
export const CONTENT_DIR = `${DATA_DIR}/content`;
export const LIBRARY_INDEX = `${DATA_DIR}/books.json`;
export const STRUCTURE_FILE = 'structure.json';
export const BACKUP_SUFFIX = '.backup';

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

/**
 * A name taken from a stored record or outline becomes one path component: anything that could
 * step outside the book's folder is refused.
 */
export function assertSafeName(name: string, what: string): string {
  if (name === '' || name === '.' || name === '..' || /[/\\\0]/.test(name)) {
    throw new Error(`Invalid ${what}: ${JSON.stringify(name)}`);
  }
  return name;
}

export function bookDir(book: BookRecord): string {
  const name = book.dirName ? book.dirName : legacyDirName(book.id, book.title ?? '');
  return `${CONTENT_DIR}/${assertSafeName(name, 'book folder')}`;
}

export function itemFile(dir: string, itemId: string): string {
  return `${dir}/${assertSafeName(itemId, 'item id')}.json`;
}
