import { jsonText } from '../storage/jsonText';

export const ISBN_KINDS = ['epub', 'paperback', 'hardcover', 'pdf'] as const;
export const RIGHTS = [
  'allRights',
  'moralRights',
  'externalContent',
  'designations',
  'additionalClause',
  'fiction',
] as const;

export type IsbnKind = (typeof ISBN_KINDS)[number];
export type Right = (typeof RIGHTS)[number];

/** The copyright page's record; members the form does not know are kept as they came. */
export interface CopyrightConfig {
  penName: string;
  /** A number until the writer edits the year, then the field's text. */
  year: number | string;
  edition: string;
  publisher: string;
  /** The four texts by default; a stored object as it was stored, its members in their order. */
  isbn: Record<string, unknown>;
  /** The six flags by default; a stored value as it was stored, whatever it holds. */
  rights: unknown;
  additionalClauseContent?: string;
  [member: string]: unknown;
}

const MEMBER_ORDER = ['penName', 'year', 'edition', 'publisher', 'isbn', 'rights', 'additionalClauseContent'];

export function defaultCopyright(now = new Date()): CopyrightConfig {
  return {
    penName: '',
    year: now.getFullYear(),
    edition: 'First Edition',
    publisher: '',
    isbn: { epub: '', paperback: '', hardcover: '', pdf: '' },
    rights: {
      allRights: true,
      moralRights: true,
      externalContent: false,
      designations: false,
      additionalClause: false,
      fiction: true,
    },
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A stored `isbn` object replaces the default whole and is kept as it is. The form writes `isbn` as
// an object, so an older single ISBN becomes the e-book's; any other value gives the default.
function asIsbn(value: unknown): Record<string, unknown> {
  if (isRecord(value)) return value;
  const isbn: Record<string, unknown> = { epub: '', paperback: '', hardcover: '', pdf: '' };
  if (typeof value === 'string' || typeof value === 'number') isbn.epub = String(value);
  return isbn;
}

/** What an ISBN field shows: the stored text or number, else nothing. */
export function isbnText(record: CopyrightConfig, kind: IsbnKind): string {
  const value = record.isbn[kind];
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

/** Whether a tick box shows ticked: by the exporter's rule, the flag is there and not false, 0 or "". */
export function isTicked(record: CopyrightConfig, right: Right): boolean {
  return isRecord(record.rights) && Boolean(record.rights[right]);
}

/**
 * The form's record for an item's outline content: the defaults, with a stored record laid over
 * them member by member when the content is JSON text of one.
 */
export function readCopyright(content: unknown, now = new Date()): CopyrightConfig {
  const defaults = defaultCopyright(now);
  if (typeof content !== 'string' || !content.startsWith('{')) return defaults;
  let stored: unknown;
  try {
    stored = JSON.parse(content);
  } catch (error) {
    console.warn('Failed to parse copyright data', error);
    return defaults;
  }
  if (!isRecord(stored)) return defaults;
  const record: CopyrightConfig = { ...defaults, ...stored };
  if ('isbn' in stored) record.isbn = asIsbn(stored.isbn);
  return record;
}

/** The record as stored: compact JSON, the known members in their order, then the others. */
export function copyrightText(record: CopyrightConfig): string {
  const ordered: Record<string, unknown> = {};
  for (const member of MEMBER_ORDER) if (member in record) ordered[member] = record[member];
  for (const [member, value] of Object.entries(record)) if (!(member in ordered)) ordered[member] = value;
  return jsonText(ordered);
}

export type CopyrightChange =
  | { member: 'penName' | 'year' | 'edition' | 'publisher' | 'additionalClauseContent'; value: string }
  | { member: 'isbn'; kind: IsbnKind; value: string }
  | { member: 'rights'; right: Right; value: boolean };

/**
 * A new record with one member changed; for `isbn` and `rights`, one member of the inner object,
 * the others kept as stored, in their order.
 */
export function changeCopyright(record: CopyrightConfig, change: CopyrightChange): CopyrightConfig {
  switch (change.member) {
    case 'isbn':
      return { ...record, isbn: { ...record.isbn, [change.kind]: change.value } };
    case 'rights': {
      const rights = isRecord(record.rights) ? record.rights : {};
      return { ...record, rights: { ...rights, [change.right]: change.value } };
    }
    default:
      return { ...record, [change.member]: change.value };
  }
}
