import { describe, expect, it } from 'vitest';
import { toEditorContent } from './itemContent';

const text = (value: string, marks?: unknown[]) => ({ type: 'text', text: value, ...(marks && { marks }) });
const p = (...content: unknown[]) => ({ type: 'paragraph', content });
const doc = (...content: unknown[]) => ({ type: 'doc', content });
const quote = (...content: unknown[]) => ({ type: 'blockquote', content });
const listItem = (...content: unknown[]) => ({ type: 'listItem', content });
const bold = doc(p(text('a', [{ type: 'bold' }])));

function nested(depth: number, wrap: (inner: unknown) => unknown, inner: unknown): unknown {
  let node = inner;
  for (let i = 0; i < depth; i++) node = wrap(node);
  return node;
}

function depthOf(node: { content?: unknown[] }): number {
  const children = (node.content ?? []) as { content?: unknown[] }[];
  return 1 + Math.max(0, ...children.map(depthOf));
}

describe('what the editor opens of a stored document', () => {
  it.each([
    ['a document it shows whole', bold, bold, []],
    ['entries that carry nothing', doc(p(text(''), null, text('a')), 7), doc(p(text('a'))), []],
    [
      'a mark it has no mark for, beside one it has',
      doc(p(text('a', [{ type: 'highlight' }, { type: 'italic' }]))),
      doc(p(text('a', [{ type: 'italic' }]))),
      ['"highlight" formatting'],
    ],
    [
      'a block it has no node for, whose blocks stand in its place',
      doc({ type: 'callout', content: [p(text('a')), p(text('b'))] }),
      doc(p(text('a')), p(text('b'))),
      ['"callout" elements'],
    ],
    [
      'a block it has no node for, holding text',
      doc({ type: 'details', content: [text('a')] }, p(text('b'))),
      doc(p(text('a')), p(text('b'))),
      ['"details" elements'],
    ],
    [
      'an inline node it has no node for, whose text stays in the line',
      doc(p(text('a'), { type: 'mention', content: [text('b')] }, { type: 'emoji' })),
      doc(p(text('a'), text('b'))),
      ['"mention" elements', '"emoji" elements'],
    ],
    [
      'text, or content, that is none',
      doc(
        p({ type: 'text', text: 5 }),
        { type: 'heading', content: 'loose' },
        { type: 'paragraph', content: 0 },
      ),
      doc(p(), { type: 'heading' }, { type: 'paragraph' }),
      ['text stored in a form it cannot read'],
    ],
  ])('%s', (_, stored, shown, lost) => {
    expect(toEditorContent(stored)).toEqual({ content: shown, lost });
  });

  it.each([
    ['quotes', (inner: unknown) => quote(inner)],
    ['lists', (inner: unknown) => ({ type: 'bulletList', content: [listItem(p(), inner)] })],
    ['elements it has no node for', (inner: unknown) => ({ type: 'frame', content: [inner] })],
  ])('shows text nested thousands deep in %s flat below the deepest level it shows', (_, wrap) => {
    const { content, lost } = toEditorContent(doc(nested(20000, wrap, p(text('deep')))));
    expect(JSON.stringify(content)).toContain('"text":"deep"');
    expect(depthOf(content as { content?: unknown[] })).toBeLessThanOrEqual(35);
    expect(lost).toContain('text nested more than 16 levels deep (shown flat)');
  });

  it('shows 16 quotes one inside the other as stored, and flattens a 17th', () => {
    const stored = doc(nested(16, quote, p(text('kept'))));
    expect(toEditorContent(stored)).toEqual({ content: stored, lost: [] });
    expect(toEditorContent(doc(quote(stored.content[0]))).lost).toHaveLength(1);
  });
});
