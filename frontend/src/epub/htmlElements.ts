// Which elements and attributes of stored HTML a page keeps, and as what.
import { attributesOf } from '../editor/parsedNodes';
import { isAlignment, readerSafeStyle } from './readerSafe';
import { dropNonXmlChars } from './xml';

/** What an element of an XHTML 1.1 page may hold. */
export type Holds =
  | 'blocks' // blocks only: text goes into a paragraph (the page body, a quote)
  | 'flow' // blocks and text
  | 'text' // text and inline elements
  | 'pre' // the same, without pictures and size changes
  | 'items' // list items
  | 'terms' // terms and their descriptions
  | 'rows' // table rows
  | 'cells'; // table cells

export type Within = 'items' | 'terms' | 'rows' | 'cells';

export interface Shape {
  name: string;
  holds: Holds;
  block: boolean;
  /** The only thing it may stand in. */
  within?: Within;
  /** Declarations of its own: what XHTML 1.1 has no element for is written as a span or a div. */
  style?: string;
  empty?: boolean;
}

const blockOf = (name: string, holds: Holds, within?: Within): Shape => ({
  name,
  holds,
  block: true,
  within,
});
export const inlineOf = (name: string, style?: string): Shape => ({
  name,
  holds: 'text',
  block: false,
  style,
});
export const DIV = blockOf('div', 'flow');

// The elements that are kept, by the name they arrive with.
export const SHAPES: Record<string, Shape> = {
  ...Object.fromEntries(
    ['p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'address'].map((name) => [name, blockOf(name, 'text')]),
  ),
  ...Object.fromEntries(
    ['article', 'aside', 'details', 'fieldset', 'figcaption', 'figure', 'footer', 'header', 'hgroup']
      .concat(['legend', 'main', 'nav', 'search', 'section', 'summary'])
      .map((name) => [name, DIV]),
  ),
  ...Object.fromEntries(
    ['span', 'em', 'strong', 'b', 'i', 'code', 'kbd', 'samp', 'var', 'cite', 'dfn', 'abbr', 'acronym']
      .concat(['q', 'sub', 'sup', 'small', 'big', 'tt', 'ins', 'del', 'bdo'])
      .map((name) => [name, inlineOf(name)]),
  ),
  pre: blockOf('pre', 'pre'),
  listing: blockOf('pre', 'pre'),
  plaintext: blockOf('pre', 'pre'),
  xmp: blockOf('pre', 'pre'),
  div: DIV,
  center: { ...DIV, style: 'text-align: center;' },
  blockquote: blockOf('blockquote', 'blocks'),
  ul: blockOf('ul', 'items'),
  ol: blockOf('ol', 'items'),
  menu: blockOf('ul', 'items'),
  dir: blockOf('ul', 'items'),
  li: blockOf('li', 'flow', 'items'),
  dl: blockOf('dl', 'terms'),
  dt: blockOf('dt', 'text', 'terms'),
  dd: blockOf('dd', 'flow', 'terms'),
  table: blockOf('table', 'rows'),
  caption: blockOf('caption', 'text', 'rows'),
  tr: blockOf('tr', 'cells', 'rows'),
  td: blockOf('td', 'flow', 'cells'),
  th: blockOf('th', 'flow', 'cells'),
  hr: { ...blockOf('hr', 'text'), empty: true },
  u: inlineOf('span', 'text-decoration: underline;'),
  s: inlineOf('span', 'text-decoration: line-through;'),
  strike: inlineOf('span', 'text-decoration: line-through;'),
  br: { ...inlineOf('br'), empty: true },
  img: { ...inlineOf('img'), empty: true },
};

// Left out with everything inside them: code, what the reader would fetch, form fields, and what
// a browser never shows. Any element not named here or above is left out with its content kept.
export const DROPPED = new Set(
  ['script', 'style', 'template', 'head', 'title', 'meta', 'link', 'base', 'iframe', 'frame', 'frameset']
    .concat(['noframes', 'noembed', 'embed', 'param', 'source', 'track', 'area', 'canvas', 'col'])
    .concat(['colgroup', 'input', 'select', 'option', 'optgroup', 'datalist', 'textarea', 'keygen', 'wbr']),
);

export const NOT_IN_PRE = new Set(['img', 'big', 'small', 'sub', 'sup']);
const ALIGNABLE = new Set(['p', 'div', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'td', 'th']);
/** The element's attributes that a page may carry, in XHTML 1.1's terms. */
export function attributesFor(source: Element, shape: Shape): [string, string][] {
  const kept: [string, string][] = [];
  let style = shape.style ?? '';
  const addStyle = (declarations: string) => (style = [style, declarations].filter(Boolean).join(' '));
  for (const { name, value: raw } of attributesOf(source)) {
    const value = dropNonXmlChars(raw);
    const lower = value.trim().toLowerCase();
    if (name === 'class' || name === 'title') kept.push([name, value]);
    else if (name === 'dir' && (lower === 'ltr' || lower === 'rtl')) kept.push([name, lower]);
    else if (name === 'style') addStyle(readerSafeStyle(value));
    else if (name === 'align' && ALIGNABLE.has(shape.name) && isAlignment(lower))
      addStyle(`text-align: ${lower};`);
    else if ((name === 'colspan' || name === 'rowspan') && shape.within === 'cells' && /^\d+$/.test(lower))
      kept.push([name, lower]);
    else if (name === 'border' && shape.name === 'table' && /^\d+$/.test(lower)) kept.push([name, lower]);
  }
  if (style !== '') kept.push(['style', style]);
  return kept;
}
