import type { ProjectStructure, ResearchCategory, StructureItem, StructureItemType } from '../storage/types';

export type Section = 'front' | 'body' | 'back';

/** The outline as it was read: every member kept as stored, so a write changes only what the writer did. */
export interface RawOutline {
  front: unknown[];
  body: unknown[];
  back: unknown[];
  [member: string]: unknown;
}

type RawItem = Record<string, unknown> & { id: string };

const ITEM_TYPES: StructureItemType[] = ['chapter', 'part', 'page', 'dedication', 'copyright', 'toc'];
export const UNTITLED = 'Untitled';

function isRawItem(value: unknown): value is RawItem {
  return (
    typeof value === 'object' &&
    value !== null &&
    !Array.isArray(value) &&
    typeof (value as RawItem).id === 'string' &&
    (value as RawItem).id !== ''
  );
}

function isPart(value: RawItem): boolean {
  return value.type === 'part';
}

/**
 * The outline the screen shows: every item with an id, with defaults for members of the wrong type.
 * Items without an id, and second items with an id already seen, are left out and reported.
 */
export function normaliseOutline(
  raw: RawOutline,
  onSkip: (value: unknown, reason: string) => void = () => {},
): ProjectStructure {
  const seen = new Set<string>();

  const item = (value: unknown, nested: boolean): StructureItem | null => {
    if (!isRawItem(value)) {
      onSkip(value, 'it has no id');
      return null;
    }
    if (seen.has(value.id)) {
      onSkip(value, 'its id is used by an item before it');
      return null;
    }
    seen.add(value.id);
    const stored = value.type as StructureItemType;
    const type = ITEM_TYPES.includes(stored) ? stored : 'chapter';
    const shown: StructureItem = {
      id: value.id,
      type,
      title: typeof value.title === 'string' ? value.title : UNTITLED,
      content: typeof value.content === 'string' ? value.content : '',
    };
    if (typeof value.synopsis === 'string') shown.synopsis = value.synopsis;
    if (Array.isArray(value.linkedNotes)) {
      shown.linkedNotes = value.linkedNotes.filter((n) => typeof n === 'string');
    }
    if (typeof value.suppressHeading === 'boolean') shown.suppressHeading = value.suppressHeading;
    if (nested && isPart(value)) {
      shown.chapters = list(Array.isArray(value.chapters) ? value.chapters : [], false);
    }
    return shown;
  };

  const list = (values: unknown[], nested: boolean): StructureItem[] =>
    values.map((value) => item(value, nested)).filter((value): value is StructureItem => value !== null);

  return {
    front: list(raw.front, false),
    body: list(raw.body, true),
    back: list(raw.back, false),
    research: Array.isArray(raw.research) ? (raw.research as ResearchCategory[]) : [],
  };
}

/**
 * A copy of the outline with one item replaced by `change(item)`. The item is the first one with that
 * id in the order `normaliseOutline` shows them, so it is the one the writer saw.
 */
export function changeItem(raw: RawOutline, id: string, change: (item: RawItem) => RawItem): RawOutline {
  let done = false;
  const visit = (values: unknown[], nested: boolean): unknown[] => {
    if (done) return values;
    let changed = false;
    const next = values.map((value) => {
      if (done || !isRawItem(value)) return value;
      if (value.id === id) {
        done = changed = true;
        return change(value);
      }
      if (nested && isPart(value) && Array.isArray(value.chapters)) {
        const chapters = visit(value.chapters, false);
        if (chapters !== value.chapters) {
          changed = true;
          return { ...value, chapters };
        }
      }
      return value;
    });
    return changed ? next : values;
  };
  return {
    ...raw,
    front: visit(raw.front, false),
    body: visit(raw.body, true),
    back: visit(raw.back, false),
  };
}

export function newItem(type: StructureItemType, title: string): StructureItem {
  const item: StructureItem = { id: crypto.randomUUID(), type, title, content: '' };
  if (type === 'part') item.chapters = [];
  return item;
}

/** A copy of the outline with the item added at the end of a section, or of a part's chapters. */
export function addItem(
  raw: RawOutline,
  item: StructureItem,
  where: Section | { partId: string },
): RawOutline {
  if (typeof where === 'string') return { ...raw, [where]: [...raw[where], item] };
  return changeItem(raw, where.partId, (part) => ({
    ...part,
    chapters: [...(Array.isArray(part.chapters) ? part.chapters : []), item],
  }));
}
