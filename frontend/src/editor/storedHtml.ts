import { DOMParser as DocumentParser, type Schema } from '@tiptap/pm/model';
import type { JSONContent } from '@tiptap/react';
import { MAX_NESTING } from './nesting';
import {
  attributeNamesOf,
  attributeOf,
  bodyOf,
  firstChildOf,
  localNameOf,
  namespaceOf,
  nextSiblingOf,
  nodeTypeOf,
  textDataOf,
} from './parsedNodes';

/** What the editor reads of a page stored as HTML, and what of it there was no place for. */
export interface StoredHtml {
  /** The page's blocks, as a document of the editor holds them. */
  content: JSONContent[];
  /** Names of the elements it has no node or mark for, in the order met. */
  unkept: string[];
  /** Whether elements nested too deep to read one by one were read as lines of text. */
  tooDeep: boolean;
}

const HTML_NS = 'http://www.w3.org/1999/xhtml';
const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

// Far deeper than any page the editor shows, well short of what the document parser's own
// recursion can follow.
const DEEPEST_ELEMENT = 2 * MAX_NESTING;

// Wrappers that carry nothing of their own; the document parser still ends a line at a div.
const WRAPPERS = new Set(['div', 'span']);
// Table sections that the HTML parser adds by itself: what they hold is the table's.
const SECTIONS = new Set(['tbody', 'thead', 'tfoot']);
// What these hold is code, not text of the page.
const CODE = new Set(['script', 'style', 'template']);
// Where an element the editor has no node for stands for a block rather than for a part of a line.
const BLOCK_LEVEL = new Set(
  ['address', 'article', 'aside', 'blockquote', 'caption', 'center', 'dd', 'details', 'dialog', 'dir']
    .concat(['div', 'dl', 'dt', 'fieldset', 'figcaption', 'figure', 'footer', 'form', 'h1', 'h2', 'h3'])
    .concat(['h4', 'h5', 'h6', 'header', 'hgroup', 'hr', 'legend', 'li', 'listing', 'main', 'menu', 'nav'])
    .concat(['noscript', 'ol', 'p', 'plaintext', 'pre', 'search', 'section', 'summary', 'table', 'td'])
    .concat(['th', 'tr', 'ul', 'xmp']),
);

const tagsBySchema = new WeakMap<Schema, Set<string>>();

/** The element names that some node or mark of the schema reads. */
function readableTags(schema: Schema): Set<string> {
  let tags = tagsBySchema.get(schema);
  if (tags) return tags;
  tags = new Set();
  for (const type of [...Object.values(schema.nodes), ...Object.values(schema.marks)]) {
    for (const rule of type.spec.parseDOM ?? []) {
      const tag = 'tag' in rule && typeof rule.tag === 'string' ? /^[a-z][a-z0-9]*/i.exec(rule.tag) : null;
      if (tag) tags.add(tag[0].toLowerCase());
    }
  }
  tagsBySchema.set(schema, tags);
  return tags;
}

interface Visit {
  source: Node;
  into: Element;
  depth: number;
  /** Inside an element of another language (a drawing, a formula), whose name was counted already. */
  foreign: boolean;
}

/**
 * Reads HTML text as the editor's schema takes it: parsed by the browser, copied into a clean tree
 * of elements of its own (in a document that fetches nothing), and that tree read by the schema's
 * own rules. Elements it has no node or mark for leave their text where they stood.
 */
export function readStoredHtml(html: string, schema: Schema): StoredHtml {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const clean = document.implementation.createHTMLDocument('');
  const root = clean.createElement('div');
  const readable = readableTags(schema);
  const unkept = new Set<string>();
  let tooDeep = false;

  // A list of its own rather than recursion: no depth of nesting exhausts the stack.
  const work: Visit[] = [];
  const visitChildren = (parent: Node | null, visit: Omit<Visit, 'source'>) => {
    const children: Node[] = [];
    for (let child = parent && firstChildOf(parent); child; child = nextSiblingOf(child)) {
      children.push(child);
    }
    for (let i = children.length - 1; i >= 0; i--) work.push({ ...visit, source: children[i] });
  };
  visitChildren(bodyOf(parsed), { into: root, depth: 0, foreign: false });

  for (let visit = work.pop(); visit; visit = work.pop()) {
    const { source, into, depth } = visit;
    const type = nodeTypeOf(source);
    if (type === TEXT_NODE) {
      into.append(clean.createTextNode(textDataOf(source)));
      continue;
    }
    if (type !== ELEMENT_NODE) continue;
    const name = localNameOf(source);
    const own = namespaceOf(source) === HTML_NS;
    if (own && SECTIONS.has(name)) {
      visitChildren(source, visit);
      continue;
    }
    const kept = own && (readable.has(name) || WRAPPERS.has(name));
    if (!kept && !visit.foreign) unkept.add(name);
    const foreign = visit.foreign || !own;
    if (own && CODE.has(name)) continue;
    if (depth >= DEEPEST_ELEMENT) {
      tooDeep = true;
      // Its text stays, on a line of its own where it was a block.
      if (own && BLOCK_LEVEL.has(name)) into.append(clean.createElement('br'));
      visitChildren(source, { into, depth, foreign });
      continue;
    }
    const copy = clean.createElement(kept ? name : own && BLOCK_LEVEL.has(name) ? 'div' : 'span');
    if (kept) {
      for (const attribute of attributeNamesOf(source)) {
        try {
          copy.setAttribute(attribute, attributeOf(source, attribute) ?? '');
        } catch {
          // A name the parser took that no element can be given: it carried nothing the editor reads.
        }
      }
    }
    into.append(copy);
    visitChildren(source, { into: copy, depth: depth + 1, foreign });
  }

  const doc = DocumentParser.fromSchema(schema).parse(root);
  return { content: doc.toJSON().content ?? [], unkept: [...unkept], tooDeep };
}
