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
  const src = textOf(attribute(node, 'src'));
  if (src === '') return '';
  const alt = textOf(attribute(node, 'alt'));
  // A picture from elsewhere would be fetched by the reader, or be missing: its text stands in.
  const inner = isEmbeddedPicture(src)
    ? `<img src="${escapeXml(src)}" alt="${escapeXml(alt)}" style="${IMAGE_STYLE}" />`
    : escapeXml(alt);
  return inner === '' ? '' : element('div', inner, styleAttribute(IMAGE_BOX_STYLE));
}

function ownText(block: DocNode | null): string {
  return children(block)
    .map(asNode)
    .filter((child) => child?.type === 'text')
    .map((child) => textOf(child!.text))
    .join('');
}

// A line break stored inside a code block stays one, so its lines are not run together.
function preformattedText(block: DocNode | null): string {
  return children(block)
    .map(asNode)
    .map((child) => {
      if (child?.type === 'text') return textOf(child.text);
      return child?.type === 'hardBreak' ? '\n' : '';
    })
    .join('');
}

// Only the text of each block's own text nodes: cells carry no formatting.
function cellText(cell: DocNode | null): string {
  return escapeXml(
    children(cell)
      .map((block) => ownText(asNode(block)))
      .join(''),
  );
}

function renderCell(value: unknown, inFirstRow: boolean): string {
  const cell = asNode(value);
  return inFirstRow || cell?.type === 'tableHeader'
    ? element('th', cellText(cell), styleAttribute(HEADER_CELL_STYLE))
    : element('td', cellText(cell), styleAttribute(CELL_STYLE));
}

// A table needs a row and a row a cell: empty ones are left out rather than written invalid.
function renderTable(node: DocNode): string {
  const rows = children(node)
    .map((row, index) => children(asNode(row)).map((cell) => renderCell(cell, index === 0)))
    .filter((cells) => cells.length > 0)
    .map((cells) => element('tr', cells.join('')));
  return rows.length === 0 ? '' : element('table', rows.join(''), styleAttribute(TABLE_STYLE));
}

// Blocks that hold no other blocks.
const LEAVES: Record<string, Leaf> = {
  paragraph: (node) => element('p', renderInline(node.content), renderTextAlign(node.attrs)),
  heading: (node) => renderHeading(node),
  codeBlock: (node) => element('pre', escapeXml(preformattedText(node))),
  horizontalRule: (_node, sceneBreakStyle) => renderSceneBreak(sceneBreakStyle),
  image: renderImage,
  table: renderTable,
};

interface Container {
  name: string;
  /** Elements it takes to hold a block: a list holds its blocks inside an item. */
  levels: number;
  /** A list or quote with nothing in it is not valid XHTML 1.1, so it is left out like an empty table. */
  keepEmpty: boolean;
}

const CONTAINERS: Record<string, Container> = {
  bulletList: { name: 'ul', levels: 2, keepEmpty: false },
  orderedList: { name: 'ol', levels: 2, keepEmpty: false },
  listItem: { name: 'li', levels: 1, keepEmpty: true },
  blockquote: { name: 'blockquote', levels: 1, keepEmpty: false },
};

interface Visit {
  node: unknown;
  depth: number;
  /** Inside a list that was written flat, where an item is no element either. */
  flat: boolean;
}

interface Close {
  end: string;
  /** Where the element's start tag stands in the output. */
  start: number;
  keepEmpty: boolean;
}

/**
 * The blocks one after another. Walked with a list of its own rather than by recursion, so that no
 * depth of nesting exhausts the stack; containers nested deeper than `MAX_NESTING` give their
 * blocks without their own element, so the text stays and the page stays one a reader opens.
 */
function renderBlocks(nodes: unknown[], sceneBreakStyle: unknown): string {
  const out: string[] = [];
  const work: (Visit | Close)[] = nodes.map((node) => ({ node, depth: 0, flat: false })).reverse();
  for (let next = work.pop(); next; next = work.pop()) {
    if ('end' in next) {
      if (out.length === next.start + 1 && !next.keepEmpty) out.pop();
      else out.push(next.end);
      continue;
    }
    const node = asNode(next.node);
    const leaf = node && lookup(LEAVES, node.type);
    if (leaf) {
      const markup = leaf(node, sceneBreakStyle);
      if (markup !== '') out.push(markup);
      continue;
    }
    const container = node && lookup(CONTAINERS, node.type);
    if (!container) continue;
    const open = !next.flat && next.depth + container.levels <= MAX_NESTING;
    const depth = open ? next.depth + 1 : next.depth;
    const flat = container.levels === 2 && !open;
    if (open) {
      work.push({ end: `</${container.name}>`, start: out.length, keepEmpty: container.keepEmpty });
      out.push(`<${container.name}>`);
    }
    const inner = children(node);
    for (let i = inner.length - 1; i >= 0; i--) work.push({ node: inner[i], depth, flat });
  }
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
  if (root?.type !== 'doc' || !Array.isArray(root.content)) return '';
  return renderBlocks(root.content, sceneBreakStyle);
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
  if (!Array.isArray(content)) return '';
  return content
    .map((value) => {
      const node = asNode(value);
      const render = node && lookup(INLINES, node.type);
      return render ? render(node) : '';
    })
    .join('');
}

export function renderSceneBreak(sceneBreakStyle: unknown): string {
  return lookup(SCENE_BREAKS, sceneBreakStyle) ?? '<hr/>';
}
