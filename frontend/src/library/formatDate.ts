import type { BookRecord } from '../storage/types';

/** When the book was last changed, as the reader's locale writes a date. */
export function lastEditedText(book: BookRecord): string {
  const source = book.lastEdited || book.lastModified;
  const date = source ? new Date(source) : null;
  if (!date || Number.isNaN(date.getTime())) return 'Never';
  return date.toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
}
