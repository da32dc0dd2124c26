import {
  Fragment,
  Mark,
  type ContentMatch,
  type Node as ProseMirrorNode,
  type NodeType,
  type Schema,
} from '@tiptap/pm/model';
import { getSchema, type JSONContent } from '@tiptap/react';
import type { ItemContent } from '../storage/types';
import { manuscriptExtensions } from './extensions';
import { MAX_NESTING } from './nesting';
import { fitsAt, isContainer, nestsTooDeep } from './nestingLimit';
import { readStoredHtml } from './storedHtml';

const UNREADABLE = 'text stored in a form it cannot read';
const NESTED_TOO_DEEP = `text nested more than ${MAX_NESTING} levels deep (shown flat)`;

/** What the rich-text editor opens, and what of the stored page it had to leave out, in words. */
export interface EditorContent {
  content: JSONContent;
  lost: string[];
}

const EMPTY_DOCUMENT: JSONContent = { type: 'doc', content: [{ type: 'paragraph' }] };

let schema: Schema | undefined;
const manuscriptSchema = () => (schema ??= getSchema(manuscriptExtensions));

type Stored = Record<string, unknown>;

function isRecord(value: unknown): value is Stored {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isDocument(value: unknown): value is JSONContent {
  return isRecord(value) && value.type === 'doc' && Array.isArray(value.content);
}

function typeName(value: unknown): string {
  return typeof value === 'string' && value !== '' ? `"${value}"` : 'untyped';
}

const elements = (type: unknown) => `${typeName(type)} elements`;
const formatting = (type: unknown) => `${typeName(type)} formatting`;
const misplaced = (type: unknown) =>
  `${typeName(type)} elements where they cannot stand (rearranged, text kept)`;

/** A block to place: a stored node of a type the editor has, or loose text and inline nodes. */
type Piece = { type: NodeType; stored: Stored } | { type: NodeType; inline: unknown[] };

const BLOCK_END = Symbol('end of a block');

// Next to be taken from the end of `stack`: `items` in their order.
function pushInOrder<T>(stack: T[], items: readonly T[]): void {
  for (let i = items.length - 1; i >= 0; i--) stack.push(items[i]);
}

/**
 * Builds, from a stored document, one the editor's schema takes: what carries nothing (empty text,
 * entries that are no node) is dropped quietly; what the editor has no node or mark for gives way
 * to what it holds; what stands where the schema does not let it (a paragraph right in a list, a
 * row outside a table, a paragraph in a heading) is moved into what it needs, or gives way to its
 * text; what would stand deeper than `MAX_NESTING` is laid out flat. Everything but the quiet
 * cases is named in `lost`. Containers are built by recursion, which stops at that depth; all else
 * is read by loops of their own, so no depth of stored nesting exhausts the stack.
 */
class Preparation {
  readonly lost = new Set<string>();

  constructor(private readonly schema: Schema) {}

  document(values: unknown[]): ProseMirrorNode {
    const doc = this.schema.topNodeType;
    return doc.create(null, this.blocks(this.pieces(values), doc, 1));
  }

  private nodeType(value: Stored): NodeType | undefined {
    const type = typeof value.type === 'string' ? this.schema.nodes[value.type] : undefined;
    return type === this.schema.topNodeType ? undefined : type;
  }

  private storedContent(value: Stored): unknown[] {
    if (Array.isArray(value.content)) return value.content;
    if (value.content != null) this.lost.add(UNREADABLE);
    return [];
  }

  /**
   * The blocks that stored values stand for, in reading order: nodes of a type the editor has not
   * give way to what they hold, and so do containers when `flat`; loose text and inline nodes go
   * into paragraphs of their own.
   */
  private pieces(values: unknown[], flat = false): Piece[] {
    const pieces: Piece[] = [];
    let run: unknown[] | null = null;
    const stack: unknown[] = [];
    pushInOrder(stack, values);
    while (stack.length > 0) {
      const value = stack.pop();
      if (typeof value === 'string' && value.trim() !== '') this.lost.add(UNREADABLE);
      if (!isRecord(value)) continue;
      const type = this.nodeType(value);
      if (type?.isInline) {
        if (!run) pieces.push({ type: this.schema.nodes.paragraph, inline: (run = []) });
        run.push(value);
        continue;
      }
      if (type && !(flat && isContainer(type))) {
        run = null;
        pieces.push({ type, stored: value });
        if (!type.isLeaf || !Array.isArray(value.content) || value.content.length === 0) continue;
        // A leaf holds nothing: what is stored in it comes after it.
        this.lost.add(misplaced(value.type));
      } else if (!type) {
        this.lost.add(elements(value.type));
      }
      pushInOrder(stack, this.storedContent(value));
    }
    return pieces;
  }

  /** What a piece that cannot stand where it is holds, to stand in its place. */
  private innerPieces(piece: Piece): Piece[] {
    if ('inline' in piece) return [];
    if (piece.type.inlineContent) {
      return [{ type: this.schema.nodes.paragraph, inline: this.storedContent(piece.stored) }];
    }
    return this.pieces(this.storedContent(piece.stored));
  }

  /** The content of a node of type `parent` whose children stand `depth` levels below the page. */
  private blocks(pieces: Piece[], parent: NodeType, depth: number): ProseMirrorNode[] {
    const out: ProseMirrorNode[] = [];
    let match = parent.contentMatch;
    // The nodes made for a piece that could not stand here itself (an item for a paragraph in a
    // list), and the pieces after it that fit in them as well.
    let wrapping: { types: readonly NodeType[]; match: ContentMatch; pieces: Piece[] } | null = null;
    const endWrapping = () => {
      if (!wrapping) return;
      const { types } = wrapping;
      const innermost = types[types.length - 1];
      let node = this.create(innermost, null, this.blocks(wrapping.pieces, innermost, depth + types.length));
      for (let i = types.length - 2; i >= 0; i--) node = this.create(types[i], null, [node]);
      out.push(node);
      match = match.matchType(types[0])!;
      wrapping = null;
    };

    const stack: Piece[] = [];
    pushInOrder(stack, pieces);
    for (let piece = stack.pop(); piece; piece = stack.pop()) {
      if (wrapping) {
        const next = wrapping.match.matchType(piece.type);
        if (next && fitsAt(piece.type, depth + wrapping.types.length)) {
          wrapping.match = next;
          wrapping.pieces.push(piece);
          continue;
        }
        endWrapping();
      }
      const next = fitsAt(piece.type, depth) ? match.matchType(piece.type) : null;
      if (next) {
        out.push(this.node(piece, depth));
        match = next;
        continue;
      }
      const sample = piece.type.createAndFill();
      const before = sample && fitsAt(piece.type, depth) ? match.fillBefore(Fragment.from(sample)) : null;
      if (before) {
        // What must come first (the paragraph an item opens with) is added empty.
        before.forEach((node) => out.push(node));
        out.push(this.node(piece, depth));
        match = match.matchFragment(before)!.matchType(piece.type)!;
        continue;
      }
      const wrappers = match.findWrapping(piece.type);
      const inner = depth + (wrappers?.length ?? 0);
      if (!fitsAt(piece.type, inner) && !('inline' in piece)) {
        this.lost.add(NESTED_TOO_DEEP);
        pushInOrder(stack, this.pieces([piece.stored], true));
      } else if (wrappers) {
        this.lost.add(misplaced('inline' in piece ? 'text' : piece.stored.type));
        const innermost = wrappers[wrappers.length - 1];
        wrapping = { types: wrappers, match: innermost.contentMatch.matchType(piece.type)!, pieces: [piece] };
      } else {
        this.lost.add(misplaced('inline' in piece ? 'text' : piece.stored.type));
        pushInOrder(stack, this.innerPieces(piece));
      }
    }
    endWrapping();
    // What the node must still hold (a list its item) is added empty.
    match.fillBefore(Fragment.empty, true)?.forEach((node) => out.push(node));
    return out;
  }

  private node(piece: Piece, depth: number): ProseMirrorNode {
    const { type } = piece;
    if ('inline' in piece) return this.create(type, null, this.inline(piece.inline, type));
    const { stored } = piece;
    if (Array.isArray(stored.marks)) {
      // Blocks carry no formatting of their own here.
      for (const mark of stored.marks) if (isRecord(mark)) this.lost.add(formatting(mark.type));
    }
    if (type.isLeaf) return this.create(type, stored.attrs);
    const content = this.storedContent(stored);
    if (type.inlineContent) return this.create(type, stored.attrs, this.inline(content, type));
    return this.create(type, stored.attrs, this.blocks(this.pieces(content), type, depth + 1));
  }

  private create(
    type: NodeType,
    attrs: unknown,
    content?: ProseMirrorNode[],
    marks?: readonly Mark[],
  ): ProseMirrorNode {
    try {
      return type.create(isRecord(attrs) ? attrs : null, content, marks);
    } catch {
      this.lost.add(UNREADABLE);
      return type.create(null, content, marks);
    }
  }

  /**
   * The text and inline nodes of a text block of type `parent`: blocks stored inside it give their
   * text, each on a line of its own.
   */
  private inline(values: unknown[], parent: NodeType): ProseMirrorNode[] {
    const { hardBreak } = this.schema.nodes;
    const allows = (type: NodeType) => parent.contentMatch.matchType(type) !== null;
    const lineBreak = () => {
      if (allows(hardBreak)) return hardBreak.create();
      return parent.spec.code ? this.schema.text('\n') : null;
    };
    const out: ProseMirrorNode[] = [];
    let breakDue = false;
    const put = (node: ProseMirrorNode | null) => {
      if (!node) return;
      const separator = breakDue && out.length > 0 ? lineBreak() : null;
      if (separator) out.push(separator);
      breakDue = false;
      out.push(node);
    };

    const stack: unknown[] = [];
    pushInOrder(stack, values);
    while (stack.length > 0) {
      const value = stack.pop();
      if (value === BLOCK_END) {
        breakDue = true;
        continue;
      }
      if (typeof value === 'string' && value.trim() !== '') this.lost.add(UNREADABLE);
      if (!isRecord(value)) continue;
      const type = this.nodeType(value);
      if (type?.isText) {
        put(this.text(value, parent));
        continue;
      }
      if (type?.isInline && allows(type)) {
        put(this.create(type, value.attrs, undefined, this.marks(value.marks, parent)));
        if (!Array.isArray(value.content) || value.content.length === 0) continue;
        // A leaf holds nothing: what is stored in it comes after it.
        this.lost.add(misplaced(value.type));
        pushInOrder(stack, value.content);
        continue;
      }
      if (type === hardBreak && parent.spec.code) {
        // A code block takes its line breaks as text.
        this.lost.add(misplaced(value.type));
        put(this.schema.text('\n'));
        continue;
      }
      if (type?.isLeaf) {
        this.lost.add(`${typeName(value.type)} elements inside a line of text`);
        continue;
      }
      if (!type) this.lost.add(elements(value.type));
      else this.lost.add(misplaced(value.type));
      const content = this.storedContent(value);
      if (type?.isBlock) {
        breakDue = true;
        stack.push(BLOCK_END);
      }
      pushInOrder(stack, content);
    }
    return out;
  }

  private text(value: Stored, parent: NodeType): ProseMirrorNode | null {
    if (typeof value.text !== 'string') {
      this.lost.add(UNREADABLE);
      return null;
    }
    return value.text === '' ? null : this.schema.text(value.text, this.marks(value.marks, parent));
  }

  /** The stored marks that may stand together in text of `parent`. */
  private marks(stored: unknown, parent: NodeType): readonly Mark[] {
    let set = Mark.none;
    if (!Array.isArray(stored)) return set;
    for (const value of stored) {
      if (!isRecord(value)) continue;
      const type = typeof value.type === 'string' ? this.schema.marks[value.type] : undefined;
      let mark: Mark | null = null;
      try {
        if (type && parent.allowsMarkType(type)) {
          mark = type.create(isRecord(value.attrs) ? value.attrs : null);
        }
      } catch {
        mark = null;
      }
      const next = mark ? mark.addToSet(set) : set;
      if (!mark?.isInSet(next)) this.lost.add(formatting(value.type));
      // A mark that takes the place of others (code, which stands alone) leaves them out.
      for (const dropped of set.filter((kept) => !kept.isInSet(next))) {
        this.lost.add(formatting(dropped.type.name));
      }
      set = next;
    }
    return set;
  }
}

/** Whether the schema's own check takes the stored document as it is, nested no deeper than it may be. */
function shownAsStored(stored: JSONContent): boolean {
  try {
    const doc = manuscriptSchema().nodeFromJSON(stored);
    doc.check();
    return !nestsTooDeep(doc);
  } catch {
    return false;
  }
}

function prepared(values: unknown[], lost: string[] = []): EditorContent {
  const preparation = new Preparation(manuscriptSchema());
  const doc = preparation.document(values);
  // Built to fit, so the check only guards against opening what the schema would not take.
  doc.check();
  return { content: doc.toJSON() as JSONContent, lost: [...new Set([...lost, ...preparation.lost])] };
}

function fromDocument(stored: JSONContent, lost: string[] = []): EditorContent {
  if (shownAsStored(stored)) return { content: stored, lost };
  return prepared(stored.content ?? [], lost);
}

/** What the editor reads of HTML text: its blocks, and in words the markup it has no place for. */
function readHtml(html: string): { content: JSONContent[]; lost: string[] } {
  const { content, unkept, tooDeep } = readStoredHtml(html, manuscriptSchema());
  return { content, lost: [...unkept.map(elements), ...(tooDeep ? [NESTED_TOO_DEEP] : [])] };
}

function fromHtml(html: string): EditorContent {
  const { content, lost } = readHtml(html);
  return fromDocument({ type: 'doc', content }, lost);
}

/**
 * A stored value that is no document (a list, a document whose content is no list, another
 * record, a number): its nodes, and the HTML its texts hold, are shown, and it counts as a form the
 * editor cannot read, so the page as stored is kept before the first save replaces it.
 */
function fromOther(stored: unknown): EditorContent {
  let values: unknown[] = [];
  if (Array.isArray(stored)) values = stored;
  else if (isRecord(stored) && stored.type !== 'doc') values = [stored];
  else if (isRecord(stored) && isRecord(stored.content)) values = [stored.content];
  const lost = [UNREADABLE];
  const nodes = values.flatMap((value) => {
    if (isRecord(value)) return [value];
    if (typeof value !== 'string') return [];
    const html = readHtml(value);
    lost.push(...html.lost);
    return html.content;
  });
  return prepared(nodes, lost);
}

const isBlank = (stored: ItemContent) =>
  stored == null || (typeof stored === 'string' && stored.trim() === '');

/**
 * What the rich-text editor opens for an item's stored content: its document, a document kept as
 * JSON text, or HTML text; nothing opens empty, anything else with what text it holds.
 */
export function toEditorContent(stored: ItemContent): EditorContent {
  if (isDocument(stored)) return fromDocument(stored);
  if (isBlank(stored)) return { content: EMPTY_DOCUMENT, lost: [] };
  if (typeof stored !== 'string') return fromOther(stored);
  if (/^\s*[[{]/.test(stored)) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(stored);
    } catch {
      // Not JSON after all: HTML or text that opens with a bracket.
      return fromHtml(stored);
    }
    return isDocument(parsed) ? fromDocument(parsed) : fromOther(parsed);
  }
  return fromHtml(stored);
}
