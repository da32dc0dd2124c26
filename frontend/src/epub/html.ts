import { dropNonXmlChars, element, escapeXml } from './xml';

const XHTML_NS = 'http://www.w3.org/1999/xhtml';

function removeComments(root: Node): void {
  const walker = root.ownerDocument!.createTreeWalker(root, NodeFilter.SHOW_COMMENT);
  const comments: Node[] = [];
  while (walker.nextNode()) comments.push(walker.currentNode);
  for (const comment of comments) comment.parentNode?.removeChild(comment);
}

function paragraph(text: string): string {
  return text.trim() === '' ? '' : element('p', escapeXml(text));
}

function isWellFormed(fragment: string): boolean {
  const doc = new DOMParser().parseFromString(
    `<div xmlns="${XHTML_NS}">${fragment}</div>`,
    'application/xhtml+xml',
  );
  return doc.getElementsByTagName('parsererror').length === 0;
}

/**
 * Stored HTML (an imported chapter) as well-formed XHTML with the same content: read the way a
 * browser reads it and written back as XML, so entities such as &nbsp;, void tags and unclosed
 * elements no longer break the page. Text without tags becomes one paragraph.
 */
export function htmlToXhtml(html: string): string {
  const source = dropNonXmlChars(html);
  if (source.trim() === '') return source;
  const doc = new DOMParser().parseFromString(source, 'text/html');
  // Invisible, and XML refuses the "--" that HTML comments may hold.
  removeComments(doc.body);
  if (doc.body.children.length === 0) return paragraph(doc.body.textContent ?? '');
  const holder = doc.createElement('div');
  holder.append(...doc.body.childNodes);
  const markup = new XMLSerializer().serializeToString(holder);
  const inner = markup.slice(markup.indexOf('>') + 1, -'</div>'.length);
  // Names that HTML accepts and XML does not (a stray quote in an attribute name, say) would still
  // break the page: such a chapter keeps its text only.
  return isWellFormed(inner) ? inner : paragraph(holder.textContent ?? '');
}
