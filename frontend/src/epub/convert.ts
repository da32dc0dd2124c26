import { MAX_NESTING } from '../editor/nesting';
import type { ItemContent } from '../storage/types';
import { htmlToXhtml } from './html';
import { isAlignment, isEmbeddedPicture } from './readerSafe';
import { element, escapeXml, styleAttribute } from './xml';

/** A node of a stored editor document: read, never trusted, so any member may be missing or odd. */
export interface DocNode {
  type?: unknown;
  attrs?: unknown;
  content?: unknown;
  text?: unknown;
  marks?: unknown;
}

type Leaf = (node: DocNode, sceneBreakStyle: unknown) => string;

const IMAGE_BOX_STYLE = 'text-align:center;margin:1.5em 0;';
const IMAGE_STYLE = 'max-width:100%;height:auto;';
const TABLE_STYLE = 'border-collapse:collapse;width:100%;margin:1.5em 0;';
const HEADER_CELL_STYLE = 'border:1px solid #ccc;padding:6px 10px;background:#f0f0f0;font-weight:bold;';
const CELL_STYLE = 'border:1px solid #ccc;padding:6px 10px;';
const CENTERED_BREAK_STYLE = 'text-align: center; margin: 1.25em 0; font-weight: bold;';

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function asNode(value: unknown): DocNode | null {
  return isRecord(value) ? value : null;
}

function children(node: DocNode | null): unknown[] {
  return node && Array.isArray(node.content) ? node.content : [];
}

function attribute(node: DocNode, name: string): unknown {
  return isRecord(node.attrs) ? node.attrs[name] : undefined;
}

export function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

// Own members only: a node type such as "constructor" must not reach Object's prototype.
function lookup<T>(table: Record<string, T>, key: unknown): T | undefined {
  return typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined;
}

function renderImage(node: DocNode): string {
  const src = attribute(node, 'src');
  const alt = textOf(attribute(node, 'alt'));
  // A picture from elsewhere would be fetched by the reader, or be missing: its text stands in.
  const inner =
    typeof src === 'string' && isEmbeddedPicture(src)
      ? `<img src="${escapeXml(src)}" alt="${escapeXml(alt)}" style="${IMAGE_STYLE}" />`
      : escapeXml(alt);
  return inner === '' ? '' : element('div', inner, styleAttribute(IMAGE_BOX_STYLE));
}

// A line break stored inside a code block stays one, so its lines are not run together.
function preformattedText(block: DocNode): string {
  return inlineNodes(block.content)
    .map((child) => (child.type === 'text' ? textOf(child.text) : '\n'))
    .join('');
}

// Blocks that hold no other blocks.
const LEAVES: Record<string, Leaf> = {
  paragraph: (node) => element('p', renderInline(node.content), renderTextAlign(node.attrs)),
  heading: (node) => renderHeading(node),
  codeBlock: (node) => element('pre', escapeXml(preformattedText(node))),
  horizontalRule: (_node, sceneBreakStyle) => renderSceneBreak(sceneBreakStyle),
  image: renderImage,
};

/** How a node is read: as a block, or as a part of the list or table that holds it. */
type Role = 'block' | 'item' | 'looseItem' | 'row' | 'cell';

interface Part {
  node: unknown;
  role: Role;
  /** A row that is the table's first, or a cell of it. */
  header?: boolean;
}

interface Container {
  name: string;
  attributes?: string;
  /** Elements it takes to hold a block: a list holds it inside an item, a table inside a row and a cell. */
  levels: number;
  /** A list, quote, table or row with nothing in it is not valid XHTML 1.1, so it is left out. */
  keepEmpty: boolean;
  parts: (node: DocNode, header: boolean) => Part[];
}

const blocksOf = (node: DocNode): Part[] => children(node).map((child) => ({ node: child, role: 'block' }));

// A list holds items only: whatever else stands in it goes into an item of its own.
function itemsOf(node: DocNode): Part[] {
  const parts: Part[] = [];
  let loose: unknown[] | null = null;
  for (const child of children(node)) {
    if (asNode(child)?.type === 'listItem') {
      parts.push({ node: child, role: 'item' });
      loose = null;
    } else if (loose) {
      loose.push(child);
    } else {
      loose = [child];
      parts.push({ node: { content: loose }, role: 'looseItem' });
    }
  }
  return parts;
}

// Every element of a table is a row, and every element of a row a cell; the first row is the header.
const rowsOf = (node: DocNode): Part[] =>
  children(node).map((row, index) => ({ node: row, role: 'row', header: index === 0 }));
const cellsOf = (node: DocNode, header: boolean): Part[] =>
  children(node).map((cell) => ({ node: cell, role: 'cell', header }));

const list = (name: string): Container => ({ name, levels: 2, keepEmpty: false, parts: itemsOf });
const cell = (name: string, style: string): Container => ({
  name,
  attributes: styleAttribute(style),
  levels: 1,
  keepEmpty: true,
  parts: blocksOf,
});
const ITEM: Container = { name: 'li', levels: 1, keepEmpty: true, parts: blocksOf };
const LOOSE_ITEM: Container = { ...ITEM, keepEmpty: false };
const ROW: Container = { name: 'tr', levels: 2, keepEmpty: false, parts: cellsOf };
const HEADER_CELL = cell('th', HEADER_CELL_STYLE);
const CELL = cell('td', CELL_STYLE);

const CONTAINERS: Record<string, Container> = {
  bulletList: list('ul'),
  orderedList: list('ol'),
  listItem: ITEM,
  blockquote: { name: 'blockquote', levels: 1, keepEmpty: false, parts: blocksOf },
  table: {
    name: 'table',
    attributes: styleAttribute(TABLE_STYLE),
    levels: 3,
    keepEmpty: false,
    parts: rowsOf,
  },
};

// Known, but only inside a table: anywhere else they give nothing.
const TABLE_ONLY = new Set(['tableRow', 'tableCell', 'tableHeader']);

function containerFor(part: Part, node: DocNode): Container | undefined {
  switch (part.role) {
    case 'block':
      return lookup(CONTAINERS, node.type);
    case 'item':
      return ITEM;
    case 'looseItem':
      return LOOSE_ITEM;
    case 'row':
      return ROW;
    case 'cell':
      return part.header || node.type === 'tableHeader' ? HEADER_CELL : CELL;
  }
}

interface Visit extends Part {
  depth: number;
  /** A part of a list or table written flat, which is then no element either. */
  flat: boolean;
}

interface Close {
  /** None for a container written flat, whose text still stands apart from what follows. */
  end: string | null;
  /** Where the element's start tag stands in the output. */
  start: number;
  keepEmpty: boolean;
}

/**
 * The blocks one after another. Walked with a list of its own rather than by recursion, so that no
 * depth of nesting exhausts the stack; containers nested deeper than `MAX_NESTING` give their
 * blocks without their own element, so the text stays and the page stays one a reader opens. A
 * node of a type with no rule here gives way to what it holds, and text standing among blocks
 * goes into a paragraph, as the editor shows them.
 */
function renderBlocks(nodes: unknown[], sceneBreakStyle: unknown): string {
  const out: string[] = [];
  const work: (Visit | Close)[] = [];
  const schedule = (parts: Part[], depth: number, flat: boolean) => {
    for (let i = parts.length - 1; i >= 0; i--)
      work.push({ ...parts[i], depth, flat: flat && parts[i].role !== 'block' });
  };
  let inParagraph = false;
  const endParagraph = () => {
    if (inParagraph) out.push('</p>');
    inParagraph = false;
  };
  schedule(blocksOf({ content: nodes }), 0, false);
  for (let next = work.pop(); next; next = work.pop()) {
    if ('end' in next) {
      endParagraph();
      if (next.end === null) continue;
      if (out.length === next.start + 1 && !next.keepEmpty) out.pop();
      else out.push(next.end);
      continue;
    }
    const node = asNode(next.node);
    if (!node) continue;
    const container = containerFor(next, node);
    if (container) {
      endParagraph();
      const open = !next.flat && next.depth + container.levels <= MAX_NESTING;
      const end = open ? `</${container.name}>` : null;
      work.push({ end, start: out.length, keepEmpty: container.keepEmpty });
      if (open) out.push(`<${container.name}${container.attributes ?? ''}>`);
      schedule(container.parts(node, next.header === true), open ? next.depth + 1 : next.depth, !open);
      continue;
    }
    const leaf = lookup(LEAVES, node.type);
    if (leaf) {
      endParagraph();
      const markup = leaf(node, sceneBreakStyle);
      if (markup !== '') out.push(markup);
    } else if (lookup(INLINES, node.type)) {
      const markup = renderInline([node]);
      if (markup === '') continue;
      if (!inParagraph) out.push('<p>');
      inParagraph = true;
      out.push(markup);
    } else if (!isKnown(node.type)) {
      schedule(blocksOf(node), next.depth, false);
    }
  }
  endParagraph();
  return out.join('');
}

// XHTML 1.1 has no u or s element; the first mark of a text is the innermost.
const MARKS: Record<string, (inner: string) => string> = {
  bold: (inner) => element('strong', inner),
  italic: (inner) => element('em', inner),
  underline: (inner) => element('span', inner, styleAttribute('text-decoration: underline;')),
  strike: (inner) => element('span', inner, styleAttribute('text-decoration: line-through;')),
  code: (inner) => element('code', inner),
};

const INLINES: Record<string, (node: DocNode) => string> = {
  text: (node) => {
    const marks = Array.isArray(node.marks) ? node.marks : [];
    return marks.reduce<string>(
      (inner, mark) => {
        const wrap = lookup(MARKS, asNode(mark)?.type);
        return wrap ? wrap(inner) : inner;
      },
      escapeXml(textOf(node.text)),
    );
  },
  hardBreak: () => '<br/>',
};

// Blocks with nothing inside them: in a line of text they give nothing.
const BLOCK_LEAVES = new Set(['image', 'horizontalRule']);

function isKnown(type: unknown): boolean {
  const tables: Record<string, unknown>[] = [LEAVES, CONTAINERS, INLINES];
  return tables.some((table) => lookup(table, type)) || TABLE_ONLY.has(type as string);
}

/**
 * The text and line breaks of a line, in order. A node of a type with no rule here gives way to the
 * text inside it, blocks inside it opened up to theirs. Walked with a list of its own, as blocks are.
 */
function inlineNodes(content: unknown): DocNode[] {
  const found: DocNode[] = [];
  if (!Array.isArray(content)) return found;
  const work = content.map((node) => ({ node, opened: false })).reverse();
  for (let next = work.pop(); next; next = work.pop()) {
    const node = asNode(next.node);
    if (!node) continue;
    if (lookup(INLINES, node.type)) found.push(node);
    else if (next.opened ? !BLOCK_LEAVES.has(node.type as string) : !isKnown(node.type)) {
      const inner = children(node);
      for (let i = inner.length - 1; i >= 0; i--) work.push({ node: inner[i], opened: true });
    }
  }
  return found;
}

const SCENE_BREAKS: Record<string, string> = {
  'blank-line': element('div', '', styleAttribute('height: 1.5em;')),
  asterisks: element('div', '* * *', styleAttribute(CENTERED_BREAK_STYLE)),
  emdash: element('div', '—', styleAttribute(CENTERED_BREAK_STYLE)),
};

/** An item's stored content as the XHTML fragment of its page; never fails. */
export function convertToHtml(content: ItemContent, sceneBreakStyle: unknown): string {
  if (!content) return '';
  if (typeof content === 'string') {
    const start = content.trimStart()[0];
    if (start !== '{' && start !== '[') return htmlToXhtml(content);
    let parsed: unknown;
    try {
      parsed = JSON.parse(content);
    } catch {
      return htmlToXhtml(content);
    }
    return convertToHtml(parsed, sceneBreakStyle);
  }
  const root = asNode(content);
  if (root?.type === 'doc' && Array.isArray(root.content)) return renderBlocks(root.content, sceneBreakStyle);
  return renderShown(shownValues(content), sceneBreakStyle);
}

/**
 * What the editor shows of a stored value that is no document: the elements of a list, a record
 * that is no document, or the record a document holds in place of its list of blocks.
 */
function shownValues(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  if (!isRecord(value)) return [];
  if (value.type !== 'doc') return [value];
  return isRecord(value.content) ? [value.content] : [];
}

// Records among them are nodes, strings are HTML pages of their own.
function renderShown(values: unknown[], sceneBreakStyle: unknown): string {
  const out: string[] = [];
  let nodes: unknown[] = [];
  const endNodes = () => {
    if (nodes.length > 0) out.push(renderBlocks(nodes, sceneBreakStyle));
    nodes = [];
  };
  for (const value of values) {
    if (typeof value !== 'string') nodes.push(value);
    else {
      endNodes();
      out.push(htmlToXhtml(value));
    }
  }
  endNodes();
  return out.join('');
}

export function renderNode(node: unknown, sceneBreakStyle: unknown): string {
  return renderBlocks([node], sceneBreakStyle);
}

/** Levels outside 1-6 name no XHTML element: they are brought into that range. */
export function headingLevel(level: unknown): number {
  const value = Math.trunc(Number(level));
  return Number.isFinite(value) && value >= 1 ? Math.min(value, 6) : 1;
}

export function renderHeading(node: DocNode): string {
  return element(
    `h${headingLevel(attribute(node, 'level'))}`,
    renderInline(node.content),
    renderTextAlign(node.attrs),
  );
}

export function renderTextAlign(attrs: unknown): string {
  const align = isRecord(attrs) ? attrs.textAlign : undefined;
  // Any other value would put its own declarations, remote pictures among them, into the page.
  return isAlignment(align) ? styleAttribute(`text-align: ${align};`) : '';
}

export function renderInline(content: unknown): string {
  return inlineNodes(content)
    .map((node) => lookup(INLINES, node.type)!(node))
    .join('');
}

export function renderSceneBreak(sceneBreakStyle: unknown): string {
  return lookup(SCENE_BREAKS, sceneBreakStyle) ?? '<hr/>';
}
