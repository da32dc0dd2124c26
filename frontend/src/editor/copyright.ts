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
  isbn: Record<IsbnKind, string>;
  rights: Record<Right, boolean>;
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

// A stored `isbn` or `rights` replaces the default whole. The form still needs each of its members
// with the right type; an older single ISBN text is kept as the e-book's, and members the form does
// not know stay after its own.
function withMembers<K extends string, V>(
  value: unknown,
  members: readonly K[],
  pick: (member: unknown) => V,
): Record<K, V> {
  const source = isRecord(value) ? value : {};
  const known: Record<string, unknown> = Object.fromEntries(members.map((m) => [m, pick(source[m])]));
  for (const [member, v] of Object.entries(source)) if (!(member in known)) known[member] = v;
  return known as Record<K, V>;
}

function asIsbn(value: unknown): Record<IsbnKind, string> {
  const source = typeof value === 'string' ? { epub: value } : value;
  return withMembers(source, ISBN_KINDS, (v) => (typeof v === 'string' ? v : ''));
}

function asRights(value: unknown): Record<Right, boolean> {
  return withMembers(value, RIGHTS, (v) => v === true);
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
  if ('rights' in stored) record.rights = asRights(stored.rights);
  return record;
}

/** The record as stored: compact JSON, the known members in their order, then the others. */
export function copyrightText(record: CopyrightConfig): string {
  const ordered: Record<string, unknown> = {};
  for (const member of MEMBER_ORDER) if (member in record) ordered[member] = record[member];
  for (const [member, value] of Object.entries(record)) if (!(member in ordered)) ordered[member] = value;
  return JSON.stringify(ordered);
}

export type CopyrightChange =
  | { member: 'penName' | 'year' | 'edition' | 'publisher' | 'additionalClauseContent'; value: string }
  | { member: 'isbn'; kind: IsbnKind; value: string }
  | { member: 'rights'; right: Right; value: boolean };

/** A new record with one member changed; for `isbn` and `rights`, one member of the inner object. */
export function changeCopyright(record: CopyrightConfig, change: CopyrightChange): CopyrightConfig {
  switch (change.member) {
    case 'isbn':
      return { ...record, isbn: { ...record.isbn, [change.kind]: change.value } };
    case 'rights':
      return { ...record, rights: { ...record.rights, [change.right]: change.value } };
    default:
      return { ...record, [change.member]: change.value };
  }
}
