// Tiny builders for editor documents, so a test reads like the document it describes.
import type { DocNode } from './convert';

type Attrs = Record<string, unknown>;

export function node(type: string, attrs: Attrs | null, ...content: DocNode[]): DocNode {
  return { type, ...(attrs ? { attrs } : {}), content };
}

export const doc = (...content: DocNode[]): DocNode => ({ type: 'doc', content });
export const p = (...content: DocNode[]): DocNode => ({ type: 'paragraph', content });
export const aligned = (textAlign: unknown, ...content: DocNode[]) =>
  node('paragraph', { textAlign }, ...content);
export const h = (level: unknown, ...content: DocNode[]) => node('heading', { level }, ...content);
export const ul = (...items: DocNode[]) => node('bulletList', null, ...items);
export const ol = (...items: DocNode[]) => node('orderedList', { start: 3 }, ...items);
export const li = (...blocks: DocNode[]) => node('listItem', null, ...blocks);
export const quote = (...blocks: DocNode[]) => node('blockquote', null, ...blocks);
export const hr = (): DocNode => ({ type: 'horizontalRule' });
export const br = (): DocNode => ({ type: 'hardBreak' });
export const img = (attrs: Attrs): DocNode => ({ type: 'image', attrs });
export const table = (...rows: DocNode[]) => node('table', null, ...rows);
export const row = (...cells: DocNode[]) => node('tableRow', null, ...cells);
export const td = (...blocks: DocNode[]) => node('tableCell', { colspan: 1, align: null }, ...blocks);
export const th = (...blocks: DocNode[]) => node('tableHeader', { colspan: 1, align: null }, ...blocks);

export function text(value: string, ...marks: string[]): DocNode {
  return {
    type: 'text',
    text: value,
    ...(marks.length > 0 ? { marks: marks.map((type) => ({ type })) } : {}),
  };
}

/** Whether a page-body fragment is well-formed XHTML, read by the browser's XML parser. */
export function parsesAsXhtml(fragment: string): boolean {
  const page = `<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head><body>${fragment}</body></html>`;
  const parsed = new DOMParser().parseFromString(page, 'application/xhtml+xml');
  return parsed.getElementsByTagName('parsererror').length === 0;
}
