import type { NodeType, Schema } from '@tiptap/pm/model';
import { getSchema, type JSONContent } from '@tiptap/react';
import type { ItemContent } from '../storage/types';
import { manuscriptExtensions } from './extensions';

/**
 * Levels of blocks below the page that the editor shows as stored; what lies deeper is shown flat,
 * as the paragraphs it holds. No page shows thousands of quotes one inside the other.
 */
const MAX_NESTING = 16;

// However a stored page nests things the editor has no node for, it is read to this depth at most.
const LAST_LEVEL = 2 * MAX_NESTING;
const UNREADABLE = 'text stored in a form it cannot read';
const NESTED_TOO_DEEP = `text nested more than ${MAX_NESTING} levels deep (shown flat)`;

/** What the rich-text editor opens, and what of the stored page it had to leave out, in words. */
export interface EditorContent {
  content: JSONContent | string;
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

/**
 * Turns a stored document into one the editor's schema takes: what carries nothing (empty text,
 * entries that are no node) is dropped quietly; what the editor has no node or mark for, and
 * nesting beyond `MAX_NESTING`, gives way to the text it holds and is named in `lost`.
 */
class Preparation {
  readonly lost = new Set<string>();

  constructor(private readonly schema: Schema) {}

  document(stored: JSONContent): JSONContent {
    const doc = this.schema.topNodeType;
    return { ...stored, content: this.content(stored.content as unknown[], doc, 1) };
  }

  /** The content of a node of type `parent`, whose children stand `level` levels below the page. */
  private content(values: unknown[], parent: NodeType, level: number): JSONContent[] {
    const inline = parent.inlineContent;
    if (!inline && level > MAX_NESTING && this.canHoldParagraphs(parent) && values.some(this.nests)) {
      this.lost.add(NESTED_TOO_DEEP);
      return this.inParagraphs(this.flat(values, false));
    }
    const nodes = values.flatMap((value) => this.node(value, level, inline));
    return inline ? nodes : this.inParagraphs(nodes);
  }

  /** The nodes to stand in place of one stored node. */
  private node(value: unknown, level: number, inline: boolean): JSONContent[] {
    if (!isRecord(value)) return [];
    if (value.type === 'text') return this.text(value);
    if (level > LAST_LEVEL) {
      this.lost.add(NESTED_TOO_DEEP);
      return this.flat([value], inline);
    }
    const type = typeof value.type === 'string' ? this.schema.nodes[value.type] : undefined;
    if (!type || type === this.schema.topNodeType) {
      this.lost.add(`${typeName(value.type)} elements`);
      // Its content, if any, stands in its place.
      if (!Array.isArray(value.content)) return [];
      const nodes = value.content.flatMap((child) => this.node(child, level + 1, inline));
      return inline && !nodes.every(this.isInline) ? this.flat(nodes, true) : nodes;
    }
    const node: JSONContent = { ...value, type: type.name };
    this.setMarks(node, value.marks);
    if (Array.isArray(value.content)) {
      node.content = this.content(value.content, type, level + 1);
    } else if ('content' in value) {
      delete node.content;
      if (value.content != null) this.lost.add(UNREADABLE);
    }
    return [node];
  }

  private text(value: Stored): JSONContent[] {
    if (typeof value.text !== 'string') {
      this.lost.add(UNREADABLE);
      return [];
    }
    if (value.text === '') return [];
    const node: JSONContent = { ...value, type: 'text' };
    this.setMarks(node, value.marks);
    return [node];
  }

  private setMarks(node: JSONContent, stored: unknown): void {
    delete node.marks;
    if (!Array.isArray(stored)) return;
    const marks = stored.filter((mark): mark is Stored => {
      if (!isRecord(mark)) return false;
      if (typeof mark.type === 'string' && this.schema.marks[mark.type]) return true;
      this.lost.add(`${typeName(mark.type)} formatting`);
      return false;
    });
    if (marks.length > 0) node.marks = marks as JSONContent['marks'];
  }

  private canHoldParagraphs(type: NodeType): boolean {
    return type.contentMatch.matchType(this.schema.nodes.paragraph) !== null;
  }

  private readonly nests = (value: unknown): boolean =>
    isRecord(value) &&
    !this.isTextblock(value) &&
    Array.isArray(value.content) &&
    value.content.some(isRecord);

  private isTextblock(value: Stored): boolean {
    return typeof value.type === 'string' && this.schema.nodes[value.type]?.isTextblock === true;
  }

  private readonly isInline = (node: JSONContent): boolean =>
    node.type === 'text' || this.schema.nodes[node.type!]?.isInline === true;

  /**
   * The pieces of the values in reading order, by a loop rather than by recursion: every text block
   * and leaf whole, every other container opened up. In text (`inline`), only text and inline
   * leaves, text blocks opened up as well.
   */
  private flat(values: unknown[], inline: boolean): JSONContent[] {
    const pieces: JSONContent[] = [];
    const stack: { values: unknown[]; at: number }[] = [{ values, at: 0 }];
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      if (top.at === top.values.length) {
        stack.pop();
        continue;
      }
      const value = top.values[top.at++];
      if (!isRecord(value)) continue;
      const type = typeof value.type === 'string' ? this.schema.nodes[value.type] : undefined;
      const whole = value.type === 'text' || type?.isLeaf || (!inline && type?.isTextblock);
      if (whole) {
        for (const piece of value.type === 'text' ? this.text(value) : this.node(value, 0, inline)) {
          if (!inline || this.isInline(piece)) pieces.push(piece);
          else this.lost.add(`${typeName(piece.type)} elements inside a line of text`);
        }
        continue;
      }
      if (!type) this.lost.add(`${typeName(value.type)} elements`);
      if (Array.isArray(value.content)) stack.push({ values: value.content, at: 0 });
    }
    return pieces;
  }

  /** Text and inline leaves standing among blocks go into paragraphs of their own. */
  private inParagraphs(nodes: JSONContent[]): JSONContent[] {
    const blocks: JSONContent[] = [];
    let run: JSONContent | null = null;
    for (const node of nodes) {
      if (!this.isInline(node)) {
        blocks.push(node);
        run = null;
      } else if (run) {
        run.content!.push(node);
      } else {
        run = { type: 'paragraph', content: [node] };
        blocks.push(run);
      }
    }
    return blocks;
  }
}

function prepared(doc: JSONContent, lost: string[] = []): EditorContent {
  const preparation = new Preparation(manuscriptSchema());
  const content = preparation.document(doc);
  // A page holds at least one block, where the caret stands.
  if (content.content!.length === 0) content.content = [{ type: 'paragraph' }];
  return { content, lost: [...lost, ...preparation.lost] };
}

/**
 * A stored value that is no document (a list of nodes, a document whose content is no list,
 * another record, a number): what text it holds is shown, and it counts as a form the editor
 * cannot read, so the page as stored is kept before the first save replaces it.
 */
function preparedOther(stored: unknown): EditorContent {
  let content: unknown[] = [];
  if (Array.isArray(stored)) content = stored;
  else if (isRecord(stored) && stored.type !== 'doc') content = [stored];
  else if (isRecord(stored) && isRecord(stored.content)) content = [stored.content];
  return prepared({ type: 'doc', content: content as JSONContent[] }, [UNREADABLE]);
}

const isBlank = (stored: ItemContent) =>
  stored == null || (typeof stored === 'string' && stored.trim() === '');

/**
 * What the rich-text editor opens for an item's stored content: its document, a document kept as
 * JSON text, or an HTML string; nothing opens empty, anything else with what text it holds.
 */
export function toEditorContent(stored: ItemContent): EditorContent {
  if (isDocument(stored)) return prepared(stored);
  if (isBlank(stored)) return { content: EMPTY_DOCUMENT, lost: [] };
  if (typeof stored !== 'string') return preparedOther(stored);
  if (/^\s*[[{]/.test(stored)) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(stored);
    } catch {
      // Not JSON after all: HTML or text that opens with a bracket.
      return { content: stored, lost: [] };
    }
    return isDocument(parsed) ? prepared(parsed) : preparedOther(parsed);
  }
  return { content: stored, lost: [] };
}
