import { getSchema, type JSONContent } from '@tiptap/react';
import { describe, expect, it } from 'vitest';
import {
  cell,
  codeBlock,
  doc,
  heading,
  item,
  list,
  nested,
  p,
  quote,
  row,
  table,
  text,
} from './documentBuilders';
import { manuscriptExtensions } from './extensions';
import { toEditorContent } from './itemContent';

const mark = (type: string) => ({ type });
const bold = doc(p(text('a', [mark('bold')])));

const UNREADABLE = 'text stored in a form it cannot read';
const TOO_DEEP = 'text nested more than 64 levels deep (shown flat)';
const misplaced = (type: string) => `"${type}" elements where they cannot stand (rearranged, text kept)`;

const schema = getSchema(manuscriptExtensions);
// The document as the editor holds it, whatever JSON spells it.
const shown = (content: unknown) => schema.nodeFromJSON(content).toJSON() as JSONContent;

function opened(stored: unknown) {
  const { content, lost } = toEditorContent(stored);
  return { content: shown(content), lost };
}

// How deep the document's blocks that hold blocks stand, counted as the page shows them.
function nesting(value: JSONContent): number {
  const kids = (value.content ?? []).filter((kid) => kid.content && schema.nodes[kid.type!].isBlock);
  const own = value.type !== 'doc' && !schema.nodes[value.type!].inlineContent ? 1 : 0;
  return own + Math.max(0, ...kids.map(nesting));
}

const textOf = (value: JSONContent): string =>
  (value.text ?? '') + (value.content ?? []).map(textOf).join(value.type === 'doc' ? '|' : '');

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
      [UNREADABLE],
    ],
  ])('%s', (_, stored, expected, lost) => {
    expect(opened(stored)).toEqual({ content: shown(expected), lost });
  });
});

describe("what the editor's schema does not take", () => {
  it.each([
    [
      'a paragraph right in a list',
      doc(list(p(text('a')), item(p(text('b'))))),
      doc(list(item(p(text('a'))), item(p(text('b'))))),
      [misplaced('paragraph')],
    ],
    [
      'table rows outside a table',
      doc(row(cell(p(text('a')))), row(cell(p(text('b')))), p(text('c'))),
      doc(table(row(cell(p(text('a')))), row(cell(p(text('b'))))), p(text('c'))),
      [misplaced('tableRow')],
    ],
    [
      'paragraphs in a heading',
      doc(heading(p(text('a')), p(text('b')))),
      doc(heading(text('a'), { type: 'hardBreak' }, text('b'))),
      [misplaced('paragraph')],
    ],
    [
      'a list right in a list',
      doc(list(item(p(text('a'))), list(item(p(text('b')))))),
      doc(list(item(p(text('a'))), item(p(text('b'))))),
      [misplaced('bulletList')],
    ],
    [
      'a line break in a code block',
      doc(codeBlock(text('a'), { type: 'hardBreak' }, text('b'))),
      doc(codeBlock(text('a\nb'))),
      [misplaced('hardBreak')],
    ],
    [
      'formatting where it cannot stand, or beside code',
      doc(codeBlock(text('a', [mark('bold')])), p(text('b', [mark('bold'), mark('code')]))),
      doc(codeBlock(text('a')), p(text('b', [mark('code')]))),
      ['"bold" formatting'],
    ],
    [
      'text stored in a picture',
      doc({ type: 'image', attrs: { src: 'data:image/png;base64,AA==' }, content: [text('caption')] }),
      doc({ type: 'image', attrs: { src: 'data:image/png;base64,AA==' } }, p(text('caption'))),
      [misplaced('image')],
    ],
  ])('fits %s, its text kept', (_, stored, expected, lost) => {
    expect(opened(stored)).toEqual({ content: shown(expected), lost });
  });

  it.each([
    ['a page without blocks', doc(), doc(p())],
    ['a list without items', doc(list()), doc(list(item(p())))],
    [
      'an item that opens with a list',
      doc(list(item(list(item(p(text('a'))))))),
      doc(list(item(p(), list(item(p(text('a'))))))),
    ],
  ])('adds what %s must hold, empty, and loses nothing', (_, stored, expected) => {
    expect(opened(stored)).toEqual({ content: shown(expected), lost: [] });
  });
});

describe('how deep the editor shows blocks one inside the other', () => {
  const kept = p(text('kept'));

  it.each([
    ['quotes', 64, (n: number) => nested(n, quote, kept)],
    ['list levels, each a list and its item', 32, (n: number) => nested(n, (l) => list(item(p(), l)), kept)],
    ['tables in table cells', 21, (n: number) => nested(n, (t) => table(row(cell(t))), kept)],
    ['quotes around a list', 62, (n: number) => nested(n, quote, list(item(kept)))],
    ['quotes around a table', 61, (n: number) => nested(n, quote, table(row(cell(kept))))],
  ])('shows %s as stored %d deep, and one more flat', (_, levels, build) => {
    const whole = doc(build(levels));
    expect(toEditorContent(whole)).toEqual({ content: whole, lost: [] });

    const deeper = doc(build(levels + 1));
    const { content, lost } = opened(deeper);
    expect(lost).toEqual([TOO_DEEP]);
    expect(nesting(content)).toBeLessThanOrEqual(64);
    expect(textOf(content)).toBe(textOf(shown(deeper)));
  });

  it.each([
    ['quotes', (inner: unknown) => quote(inner), [TOO_DEEP]],
    ['lists', (inner: unknown) => list(item(p(), inner)), [TOO_DEEP]],
    [
      'elements it has no node for',
      (inner: unknown) => ({ type: 'frame', content: [inner] }),
      ['"frame" elements'],
    ],
  ])('shows text nested thousands deep in %s, nested no deeper than it shows', (_, wrap, lost) => {
    const { content, lost: told } = opened(doc(nested(20000, wrap, p(text('deep')))));
    expect(JSON.stringify(content)).toContain('"text":"deep"');
    expect(nesting(content)).toBeLessThanOrEqual(64);
    expect(told).toEqual(lost);
  });
});

describe('a page stored as HTML', () => {
  it.each([
    [
      'paragraphs and formatting',
      '<p>Imported <em>prose</em></p><div><span>Plain</span></div>',
      'Imported prose|Plain',
      [],
    ],
    ['a table', '<table><tr><th>Head</th></tr><tr><td>Cell</td></tr></table>', 'HeadCell', []],
    [
      'markup it has no node or mark for',
      '<p>H<sub>2</sub>O</p><dl><dt>TERM</dt><dd>MEANING</dd></dl>',
      'H2O|TERM|MEANING',
      ['"sub" elements', '"dl" elements', '"dt" elements', '"dd" elements'],
    ],
    [
      'form fields named as members of the elements it reads',
      '<p>before</p><form><input name="firstChild"><input name="childNodes"><input name="nodeType">' +
        '<p>INSIDE</p></form><p>after</p>',
      'before|INSIDE|after',
      ['"form" elements', '"input" elements'],
    ],
    [
      'a drawing and a script',
      '<p>a</p><svg><text>drawn</text></svg><script>run()</script>',
      'a|drawn',
      ['"svg" elements', '"script" elements'],
    ],
    [
      'a thousand quotes one inside the other',
      '<blockquote>'.repeat(1000) + 'deep' + '</blockquote>'.repeat(1000),
      'deep',
      [TOO_DEEP],
    ],
  ])('reads %s into the editor, telling what it has no place for', (_, html, texts, lost) => {
    for (const stored of [html, [html]]) {
      const { content, lost: told } = opened(stored);
      expect(textOf(content)).toBe(texts);
      expect(nesting(content)).toBeLessThanOrEqual(64);
      expect(told).toEqual(Array.isArray(stored) ? [UNREADABLE, ...lost] : lost);
    }
  });
});

describe('a stored value that is no document', () => {
  it.each([
    ['a list of nodes and HTML', [p(text('node')), '<p>ARR-TEXT</p>', 7, null], 'node|ARR-TEXT'],
    ['another record', { type: 'chapter', content: [text('in a record')] }, 'in a record'],
    ['a document whose content is a record', { type: 'doc', content: p(text('lone')) }, 'lone'],
    ['a document whose content is text', { type: 'doc', content: '<p>not read</p>' }, ''],
    ['a number', 42, ''],
    ['a boolean', true, ''],
    ['JSON text of a list', JSON.stringify(['<p>from text</p>']), 'from text'],
  ])('shows what %s holds, as a form the editor cannot read', (_, stored, texts) => {
    const { content, lost } = opened(stored);
    expect(textOf(content)).toBe(texts);
    expect(lost).toContain(UNREADABLE);
  });
});
