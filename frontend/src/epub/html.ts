import { dropNonXmlChars, element, escapeXml } from './xml';

const XHTML_NS = 'http://www.w3.org/1999/xhtml';

// What an XHTML 1.1 body may hold directly; text and every other element need a paragraph.
const BODY_BLOCKS = new Set([
  'address',
  'blockquote',
  'del',
  'div',
  'dl',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'hr',
  'ins',
  'noscript',
  'ol',
  'p',
  'pre',
  'script',
  'table',
  'ul',
]);

const XML_BLANKS = /^[ \t\r\n]*$/;

function removeComments(root: Node): void {
  const walker = root.ownerDocument!.createTreeWalker(root, NodeFilter.SHOW_COMMENT);
  const comments: Node[] = [];
  while (walker.nextNode()) comments.push(walker.currentNode);
  for (const comment of comments) comment.parentNode?.removeChild(comment);
}

function needsParagraph(node: Node): boolean {
  if (node.nodeType === Node.TEXT_NODE) return true;
  if (node.nodeType !== Node.ELEMENT_NODE) return false;
  const child = node as Element;
  return child.namespaceURI === XHTML_NS && !BODY_BLOCKS.has(child.localName);
}

function isBlankText(node: Node): boolean {
  return node.nodeType === Node.TEXT_NODE && XML_BLANKS.test(node.textContent ?? '');
}

// Each run of text and inline elements between blocks becomes one paragraph; blank runs stay.
function wrapLooseRuns(holder: Element): void {
  let run: Node[] = [];
  const close = (before: Node | null) => {
    if (!run.every(isBlankText)) {
      const paragraph = holder.ownerDocument.createElement('p');
      holder.insertBefore(paragraph, before);
      paragraph.append(...run);
    }
    run = [];
  };
  for (const node of [...holder.childNodes]) {
    if (needsParagraph(node)) run.push(node);
    else close(node);
  }
  close(null);
}

function isWellFormed(fragment: string): boolean {
  const doc = new DOMParser().parseFromString(
    `<div xmlns="${XHTML_NS}">${fragment}</div>`,
    'application/xhtml+xml',
  );
  return doc.getElementsByTagName('parsererror').length === 0;
}

/**
 * Stored HTML (an imported chapter) as XHTML with the same content: read the way a browser reads
 * it and written back as XML, so entities such as &nbsp;, void tags and unclosed elements no longer
 * break the page, and loose text is put into paragraphs.
 */
export function htmlToXhtml(html: string): string {
  const source = dropNonXmlChars(html);
  if (XML_BLANKS.test(source)) return source;
  const doc = new DOMParser().parseFromString(source, 'text/html');
  const holder = doc.createElement('div');
  holder.append(...doc.body.childNodes);
  // Invisible, and XML refuses the "--" that HTML comments may hold.
  removeComments(holder);
  wrapLooseRuns(holder);
  // The holder itself is written `<div xmlns="...">…</div>`; only what it holds is kept.
  const markup = new XMLSerializer().serializeToString(holder);
  const end = '</div>';
  const inner = markup.endsWith(end) ? markup.slice(markup.indexOf('>') + 1, -end.length) : '';
  if (isWellFormed(inner)) return inner;
  // Names that HTML accepts and XML does not (a stray quote in an attribute name, say) would still
  // break the page: such a chapter keeps its text only.
  const text = holder.textContent ?? '';
  return XML_BLANKS.test(text) ? '' : element('p', escapeXml(text));
}
