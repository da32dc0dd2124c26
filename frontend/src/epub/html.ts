import { MAX_NESTING } from '../editor/nesting';
import {
  attributeOf,
  bodyOf,
  childNodesOf,
  localNameOf,
  namespaceOf,
  nodeTypeOf,
  textDataOf,
} from '../editor/parsedNodes';
import {
  attributesFor,
  DIV,
  DROPPED,
  inlineOf,
  NOT_IN_PRE,
  SHAPES,
  type Holds,
  type Shape,
  type Within,
} from './htmlElements';
import { isEmbeddedPicture } from './readerSafe';
import { dropNonXmlChars, isXmlBlank } from './xml';

const XHTML_NS = 'http://www.w3.org/1999/xhtml';
// A formula (which an EPUB 2 page cannot hold) keeps its text, but not its second spelling in
// another notation; a drawing goes as a picture that cannot be shown does.
const FOREIGN_DROPPED = new Set(['svg', 'script', 'style', 'annotation', 'annotation-xml']);
// The elements it takes to hold a block, as documents count them: a list holds it in an item, a
// table in a row and a cell; a text block holds none.
const LEVELS: Record<Holds, number> = {
  blocks: 1,
  flow: 1,
  text: 0,
  pre: 0,
  items: 2,
  terms: 2,
  rows: 3,
  cells: 2,
};
const MUST_HOLD_AN_ELEMENT: ReadonlySet<Holds> = new Set(['items', 'terms', 'rows', 'cells']);

interface Frame {
  el: Element;
  holds: Holds;
  /** The stored element it stands for; none for a paragraph, item or cell the page needed. */
  owner: Opened | null;
}

/** A stored element while its content is read. */
interface Opened {
  source: Element;
  /** Null when the element is left out and its content kept. */
  shape: Shape | null;
  order: number;
  frame: Frame | null;
  /** Nested too deep: its content is written in its place, apart from what comes before and after. */
  flat: boolean;
  closed: boolean;
}

function hasDirection(source: Element): boolean {
  return /^(?:ltr|rtl)$/i.test(attributeOf(source, 'dir')?.trim() ?? '');
}

function holdsWhatItMust(frame: Frame): boolean {
  if (!MUST_HOLD_AN_ELEMENT.has(frame.holds)) return true;
  const kids = [...frame.el.children];
  return frame.holds === 'rows' ? kids.some((kid) => kid.localName === 'tr') : kids.length > 0;
}

/**
 * Writes the kept elements as a valid page body. A block met where only text may stand ends the
 * elements around it, which start again for the text after it (as a browser does with a table
 * inside a paragraph); text met where only blocks, items, rows or cells may stand gets the
 * paragraph, item or cell it needs; lists and tables left with nothing in them are left out.
 */
class PageBuilder {
  private readonly stack: Frame[];
  /** Stored elements that go on after their element here was ended, oldest first. */
  private readonly pending: Opened[] = [];
  private order = 0;
  /** Blocks nested too deep now open: each one's text goes into a paragraph of its own. */
  private flatBlocks = 0;

  constructor(
    private readonly doc: Document,
    root: Element,
  ) {
    this.stack = [{ el: root, holds: 'blocks', owner: null }];
  }

  private get top(): Frame {
    return this.stack[this.stack.length - 1];
  }

  text(data: string): void {
    const text = dropNonXmlChars(data);
    if (text === '') return;
    if (!isXmlBlank(text)) this.prepareText();
    this.top.el.append(text);
  }

  enter(source: Element, kept: Shape | null): Opened {
    const shape = kept?.name === 'bdo' && !hasDirection(source) ? inlineOf('span') : kept;
    const opened: Opened = { source, shape, order: ++this.order, frame: null, flat: false, closed: false };
    if (shape?.name === 'img') this.placePicture(opened);
    else if (shape?.block) this.placeBlock(opened);
    else if (shape) {
      this.prepareText();
      this.placeInline(opened);
    }
    return opened;
  }

  exit(opened: Opened): void {
    opened.closed = true;
    const waiting = this.pending.indexOf(opened);
    if (waiting >= 0) this.pending.splice(waiting, 1);
    if (opened.flat) {
      this.flatBlocks--;
      this.endImplicit();
    } else if (opened.frame) this.popTo(this.stack.indexOf(opened.frame));
  }

  finish(): void {
    this.popTo(1);
  }

  private placePicture(opened: Opened): void {
    const { source } = opened;
    const src = dropNonXmlChars(attributeOf(source, 'src') ?? '');
    const alt = dropNonXmlChars(attributeOf(source, 'alt') ?? '');
    opened.shape = null;
    if (!isEmbeddedPicture(src)) return this.text(alt);
    this.prepareText();
    if (this.top.holds === 'pre') return this.text(alt);
    const img = this.doc.createElement('img');
    img.setAttribute('src', src);
    img.setAttribute('alt', alt);
    for (const [name, value] of attributesFor(source, SHAPES.img)) img.setAttribute(name, value);
    this.top.el.append(img);
  }

  private placeBlock(opened: Opened): void {
    this.endText();
    let shape = opened.shape!;
    if (shape.name === 'caption' && (this.top.holds !== 'rows' || this.top.el.firstElementChild))
      shape = DIV;
    if (shape.within) this.endImplicitWithin(shape.within);
    this.wrapFor(shape.within);
    if (shape.within && this.top.holds !== shape.within) shape = DIV;
    // Only elements that hold blocks stand open here: text blocks have been ended.
    if (this.stack.length - 1 + LEVELS[shape.holds] > MAX_NESTING) {
      opened.flat = true;
      this.flatBlocks++;
      this.endImplicit();
      return;
    }
    this.push(opened, shape);
  }

  private placeInline(opened: Opened): void {
    const shape = opened.shape!;
    if (this.stack.length > MAX_NESTING || (this.top.holds === 'pre' && NOT_IN_PRE.has(shape.name))) {
      opened.shape = null;
      return;
    }
    this.push(opened, shape);
  }

  // Elements ended by a block start again for the text after it, though not inside a later block;
  // blocks first, since inline elements cannot hold them.
  private prepareText(): void {
    for (;;) {
      const inside = this.stack.findLast((frame) => frame.owner)?.owner?.order ?? 0;
      const again = this.pending.filter((opened) => opened.order > inside);
      if (again.length === 0) break;
      for (const opened of again) this.pending.splice(this.pending.indexOf(opened), 1);
      const blocks = again.filter((opened) => opened.shape!.block);
      if (blocks.length > 0) {
        for (const opened of blocks) this.placeBlock(opened);
        this.pending.push(...again.filter((opened) => !opened.shape!.block));
        this.pending.sort((a, b) => a.order - b.order);
        continue;
      }
      this.wrapFor('text');
      for (const opened of again) this.placeInline(opened);
      break;
    }
    this.wrapFor('text');
  }

  // The paragraph, item, row or cell the top needs before it can take the given content.
  private wrapFor(content: Within | 'text' | undefined): void {
    const holds = this.top.holds;
    if (content === 'text' && (holds === 'blocks' || (holds === 'flow' && this.flatBlocks > 0)))
      this.openImplicit('p', 'text');
    else if (holds === 'items' && content !== 'items') this.openImplicit('li', 'flow');
    else if (holds === 'terms' && content !== 'terms') this.openImplicit('dd', 'flow');
    else if (holds === 'rows' && content !== 'rows') {
      this.openImplicit('tr', 'cells');
      this.wrapFor(content);
    } else if (holds === 'cells' && content !== 'cells') this.openImplicit('td', 'flow');
  }

  private openImplicit(name: string, holds: Holds): void {
    const el = this.doc.createElement(name);
    this.top.el.append(el);
    this.stack.push({ el, holds, owner: null });
  }

  private push(opened: Opened, shape: Shape): void {
    const el = this.doc.createElement(shape.name);
    for (const [name, value] of attributesFor(opened.source, shape)) el.setAttribute(name, value);
    this.top.el.append(el);
    if (shape.empty) return;
    const frame: Frame = { el, holds: shape.holds, owner: opened };
    opened.frame = frame;
    this.stack.push(frame);
  }

  private endText(): void {
    while (this.top.holds === 'text' || this.top.holds === 'pre') this.pop();
  }

  private endImplicit(): void {
    this.endText();
    while (this.stack.length > 1 && !this.top.owner) this.pop();
  }

  // An item, row or cell the page added ends where the stored one begins.
  private endImplicitWithin(within: Within): void {
    let at = this.stack.length - 1;
    while (at > 0 && !this.stack[at].owner && this.stack[at].holds !== within) at--;
    if (this.stack[at].holds === within) this.popTo(at + 1);
  }

  private popTo(index: number): void {
    if (index < 1) return;
    while (this.stack.length > index) this.pop();
  }

  private pop(): void {
    const frame = this.stack.pop()!;
    if (!holdsWhatItMust(frame)) frame.el.remove();
    const owner = frame.owner;
    if (!owner) return;
    owner.frame = null;
    if (!owner.closed) {
      const at = this.pending.findIndex((opened) => opened.order > owner.order);
      this.pending.splice(at < 0 ? this.pending.length : at, 0, owner);
    }
  }
}

/** Where the work list says that a stored element's content has been read. */
class Exit {
  constructor(readonly opened: Opened) {}
}

let output: Document | undefined;
// The page is built in a document of its own, which no window shows (nothing in it loads) and no
// stored content names things in.
const outputDocument = () => (output ??= document.implementation.createHTMLDocument(''));

/**
 * Stored HTML (an imported chapter) as XHTML with the same content: read the way a browser reads
 * it and written back as XML, so entities such as &nbsp;, void tags and unclosed elements no longer
 * break the page, and loose text is put into paragraphs. What XHTML 1.1 cannot hold, what a reader
 * would run or fetch, and links (which an editor document's links do not make either) are left out,
 * their text kept.
 */
export function htmlToXhtml(html: string): string {
  if (isXmlBlank(dropNonXmlChars(html))) return dropNonXmlChars(html);
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const holder = outputDocument().createElement('div');
  const page = new PageBuilder(outputDocument(), holder);
  const body = bodyOf(parsed);
  // A list of its own rather than recursion: no depth of nesting exhausts the stack.
  const work: (Node | Exit)[] = body ? [...childNodesOf(body)].reverse() : [];
  for (let next = work.pop(); next; next = work.pop()) {
    if (next instanceof Exit) {
      page.exit(next.opened);
      continue;
    }
    const type = nodeTypeOf(next);
    if (type === Node.TEXT_NODE) {
      page.text(textDataOf(next));
    } else if (type === Node.ELEMENT_NODE) {
      const el = next as Element;
      const name = localNameOf(el);
      const own = namespaceOf(el) === XHTML_NS;
      if ((own ? DROPPED : FOREIGN_DROPPED).has(name)) continue;
      const shape = own && Object.hasOwn(SHAPES, name) ? SHAPES[name] : null;
      work.push(new Exit(page.enter(el, shape)));
      const inner = childNodesOf(el);
      for (let i = inner.length - 1; i >= 0; i--) work.push(inner[i]);
    }
  }
  page.finish();
  // The holder itself is written `<div xmlns="...">…</div>`; only what it holds is kept.
  const markup = new XMLSerializer().serializeToString(holder);
  const end = '</div>';
  return markup.endsWith(end) ? markup.slice(markup.indexOf('>') + 1, -end.length) : '';
}
