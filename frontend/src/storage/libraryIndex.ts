import { legacyDirName } from './paths';
import type { BookRecord } from './types';

export const DEFAULT_TITLE = 'Untitled Book';
export const DEFAULT_AUTHOR = 'Unknown Author';
export const COVER_COLORS = ['#b45309', '#0f766e', '#4338ca', '#be123c', '#15803d', '#7c3aed', '#0369a1'];

/** An entry of the index as stored: any members, of any type, around a text `id`. */
export type StoredRecord = Record<string, unknown> & { id: string };

function isStoredRecord(value: unknown): value is StoredRecord {
  return (
    typeof value === 'object' &&
    value !== null &&
    !Array.isArray(value) &&
    typeof (value as { id?: unknown }).id === 'string'
  );
}

/** The stored list itself; anything else counts as unreadable, so the backup is tried. */
export function isIndexList(value: unknown): value is unknown[] {
  return Array.isArray(value);
}

export function asIndexList(value: unknown): unknown[] {
  return isIndexList(value) ? value : [];
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** The folder the book lives in: its `dirName`, or for an older record the one its title gave it. */
export function storedDirName(record: StoredRecord): string {
  return text(record.dirName) || legacyDirName(record.id, text(record.title) ?? '');
}

// The same colour for the same book at every reading, so a record without one does not flicker.
function coverColorFor(id: string): string {
  let hash = 0;
  for (const char of id) hash = (hash * 31 + char.charCodeAt(0)) >>> 0;
  return COVER_COLORS[hash % COVER_COLORS.length];
}

/** A stored record as the screens see it: a member of the wrong type gives way to its default. */
export function toBookRecord(record: StoredRecord): BookRecord {
  const title = text(record.title);
  const lastModified = record.lastModified;
  return {
    id: record.id,
    title: title?.trim() ? title : DEFAULT_TITLE,
    subtitle: text(record.subtitle) ?? '',
    // The record's own author, missing or empty as it may be: the exports tell those apart, and
    // the library card shows the default for them.
    author: text(record.author),
    coverColor: text(record.coverColor) || coverColorFor(record.id),
    lastModified: typeof lastModified === 'number' && Number.isFinite(lastModified) ? lastModified : 0,
    dirName: storedDirName(record),
    lastEdited: text(record.lastEdited) ?? '',
  };
}

/**
 * The records of the books the index lists, in stored order. An entry without a text id is no book
 * and is left out; of two records with one id the first is the book, so reads and edits agree.
 */
export function listedRecords(list: unknown[]): StoredRecord[] {
  const seen = new Set<string>();
  const records: StoredRecord[] = [];
  for (const entry of list) {
    if (!isStoredRecord(entry)) {
      console.warn('Leaving out an entry of the library index that is not a book:', entry);
    } else if (seen.has(entry.id)) {
      console.warn(`The library index lists book ${entry.id} more than once; only the first is used`);
    } else {
      seen.add(entry.id);
      records.push(entry);
    }
  }
  return records;
}
