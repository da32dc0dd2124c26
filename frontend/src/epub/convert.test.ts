import { describe, expect, test } from 'vitest';
import { convertToHtml, renderNode, renderSceneBreak } from './convert';
import {
  aligned,
  br,
  doc,
  h,
  hr,
  img,
  li,
  node,
  ol,
  p,
  parsesAsXhtml,
  quote,
  row,
  table,
  td,
  text,
  th,
  ul,
} from './docBuilders';

const block = (value: unknown) => renderNode(value, 'thin-rule');

describe('content forms', () => {
  const document = doc(p(text('Hello')), p(text('again')));
  const fragment = '<p>Hello</p><p>again</p>';

  test.each<[string, unknown, string]>([
    ['null', null, ''],
    ['absent', undefined, ''],
    ['the empty string', '', ''],
    ['false', false, ''],
    ['zero', 0, ''],
    ['a string of blanks', '   ', '   '],
    ['a document', document, fragment],
    ['the JSON text of a document', JSON.stringify(document), fragment],
    ['the JSON text of a document after white space', `\n  ${JSON.stringify(document)}`, fragment],
    ['the JSON text of an array', '["a", 1]', ''],
    ['the JSON text of a copyright form', '{"penName":"J. Pen","year":2026}', ''],
    ['an array', [document], ''],
    ['a number', 42, ''],
    ['a value of another type', { type: 'paragraph', content: [] }, ''],
    ['a document whose content is not a list', { type: 'doc', content: 'x' }, ''],
    ['a document without content', { type: 'doc' }, ''],
    ['an empty document', doc(), ''],
    ['text that opens with a bracket but is not JSON', '[Note] plain text', '<p>[Note] plain text</p>'],
    ['text that opens with a brace but is not JSON', '{not json', '<p>{not json</p>'],
  ])('%s', (_name, content, expected) => {
    expect(convertToHtml(content, 'thin-rule')).toBe(expected);
  });
});

describe('HTML strings become XHTML with the same content', () => {
  test.each<[string, string, string]>([
    [
      'markup that is already well-formed',
      '<p>Tom &amp; Jerry</p><h2>Two</h2>',
      '<p>Tom &amp; Jerry</p><h2>Two</h2>',
    ],
    ['a named entity and a void tag', '<p>a&nbsp;b<br>c</p>', '<p>a\u00a0b<br />c</p>'],
    ['unclosed elements', '<p>one<p>two <em>three', '<p>one</p><p>two <em>three</em></p>'],
    ['plain text', 'Plain & simple', '<p>Plain &amp; simple</p>'],
    ['plain text over lines', 'one\n\ntwo', '<p>one\n\ntwo</p>'],
    ['a lone no-break space', '&nbsp;', '<p>\u00a0</p>'],
    [
      'loose text and inline elements between blocks',
      'Intro <b>bold</b><br><h2>Head</h2>\n<p>para</p>\n<img src="a.png">tail',
      '<p>Intro <b>bold</b><br /></p><h2>Head</h2>\n<p>para</p><p>\n<img src="a.png" />tail</p>',
    ],
    ['blank text between blocks stays', '<p>a</p>\n  <p>b</p>', '<p>a</p>\n  <p>b</p>'],
    ['a comment alone', '<!-- nothing -->', ''],
    ['plain text with an entity', 'Fish &amp; chips', '<p>Fish &amp; chips</p>'],
    ['a comment holding "--"', '<!-- a -- b --><p>kept</p>', '<p>kept</p>'],
    ['a whole document', '<html><head><title>x</title></head><body><p>b</p></body></html>', '<p>b</p>'],
    ['an attribute name XML refuses', '<p a"b="1">words <b>kept</b></p>', '<p>words kept</p>'],
    ['control characters', '<p title="a\u0001b">c\u0000d\uffff</p>', '<p title="ab">cd</p>'],
  ])('%s', (_name, html, expected) => {
    const fragment = convertToHtml(html, 'thin-rule');
    expect(fragment).toBe(expected);
    expect(parsesAsXhtml(fragment)).toBe(true);
  });
});

describe('block nodes', () => {
  test.each<[string, unknown, string]>([
    ['an empty paragraph', p(), '<p></p>'],
    ['an aligned empty paragraph', aligned('center'), '<p style="text-align: center;"></p>'],
    ['a paragraph never aligned', aligned(null, text('x')), '<p>x</p>'],
    ['a paragraph with an empty alignment', aligned('', text('x')), '<p>x</p>'],
    [
      'an alignment that would leave its attribute',
      aligned('left"x'),
      '<p style="text-align: left&quot;x;"></p>',
    ],
    [
      'text with markup characters',
      p(text(`a & b < c > d "e" 'f'`)),
      '<p>a &amp; b &lt; c &gt; d &quot;e&quot; &#39;f&#39;</p>',
    ],
    ['a heading without level', node('heading', null, text('T')), '<h1>T</h1>'],
    [
      'a heading of level 3 aligned right',
      node('heading', { level: 3, textAlign: 'right' }, text('T')),
      '<h3 style="text-align: right;">T</h3>',
    ],
    ['a heading keeps its marks', h(2, text('T', 'italic')), '<h2><em>T</em></h2>'],
    ['a heading of level 0', h(0, text('T')), '<h1>T</h1>'],
    ['a heading of level null', h(null, text('T')), '<h1>T</h1>'],
    ['a heading of level 7', h(7, text('T')), '<h6>T</h6>'],
    ['a heading of level -2', h(-2, text('T')), '<h1>T</h1>'],
    ['a heading of level "4"', h('4', text('T')), '<h4>T</h4>'],
    ['a heading of a level that is no number', h('big', text('T')), '<h1>T</h1>'],
    [
      'a bulleted list of two items',
      ul(li(p(text('a'))), li(p(text('b')))),
      '<ul><li><p>a</p></li><li><p>b</p></li></ul>',
    ],
    [
      "a nested list after its item's paragraph",
      ul(li(p(text('a')), ul(li(p(text('b')))))),
      '<ul><li><p>a</p><ul><li><p>b</p></li></ul></li></ul>',
    ],
    ['an ordered list writes no start', ol(li(p(text('a')))), '<ol><li><p>a</p></li></ol>'],
    ['an empty list item', ul(li()), '<ul><li></li></ul>'],
    ['a quote', quote(p(text('q'))), '<blockquote><p>q</p></blockquote>'],
    ['a list without items', ul(), ''],
    ['a list of nodes that give nothing', ol(node('codeBlock', null, text('x'))), ''],
    ['a quote holding text directly', quote(text('q')), ''],
    ['a code block', node('codeBlock', null, text('let x;')), ''],
    ['text where a block belongs', text('x'), ''],
    ['a hard break where a block belongs', br(), ''],
    ['a row where a block belongs', row(td(p(text('x')))), ''],
    ['a type named after an object member', node('constructor', null), ''],
    ['a type named __proto__', node('__proto__', null), ''],
    ['a node without type', { content: [p(text('x'))] }, ''],
    ['nothing', undefined, ''],
    ['null', null, ''],
    ['a string', 'paragraph', ''],
    ['an image without src', img({ alt: 'x' }), ''],
    ['an image with src null', img({ src: null, alt: 'x' }), ''],
    [
      'an image without alt',
      img({ src: 'data:image/png;base64,AAAA' }),
      '<div style="text-align:center;margin:1.5em 0;"><img src="data:image/png;base64,AAAA" alt="" style="max-width:100%;height:auto;" /></div>',
    ],
    [
      'an image whose alt has a quote',
      img({ src: 's.png', alt: 'say "cheese"', title: 't', width: 9 }),
      '<div style="text-align:center;margin:1.5em 0;"><img src="s.png" alt="say &quot;cheese&quot;" style="max-width:100%;height:auto;" /></div>',
    ],
  ])('%s', (_name, value, expected) => {
    expect(block(value)).toBe(expected);
  });

  test('a code block between two paragraphs leaves them side by side', () => {
    const content = doc(p(text('a')), node('codeBlock', null, text('x')), p(text('b')));
    expect(convertToHtml(content, 'thin-rule')).toBe('<p>a</p><p>b</p>');
  });
});

describe('inline content', () => {
  test.each<[string, unknown[], string]>([
    ['italic then bold', [text('x', 'italic', 'bold')], '<strong><em>x</em></strong>'],
    ['bold then italic', [text('x', 'bold', 'italic')], '<em><strong>x</strong></em>'],
    ['a link alone', [text('x', 'link')], 'x'],
    ['code', [text('x', 'code')], '<code>x</code>'],
    ['underline', [text('x', 'underline')], '<span style="text-decoration: underline;">x</span>'],
    ['strike', [text('x', 'strike')], '<span style="text-decoration: line-through;">x</span>'],
    [
      'underline then strike',
      [text('x', 'underline', 'strike')],
      '<span style="text-decoration: line-through;"><span style="text-decoration: underline;">x</span></span>',
    ],
    ['marks that are not a list', [{ type: 'text', text: 'x', marks: 'bold' }], 'x'],
    [
      'a mark without type, and null',
      [{ type: 'text', text: 'x', marks: [{}, null, { type: 'bold' }] }],
      '<strong>x</strong>',
    ],
    ['a hard break', [text('a'), br(), text('b')], 'a<br/>b'],
    ['a text without text', [{ type: 'text' }], ''],
    ['a text that is a number', [{ type: 'text', text: 5 }], ''],
    ['an inline node of another type', [img({ src: 'a.png' }), node('mention', null)], ''],
    ['control characters', [text('a\u0007b\ud800c')], 'abc'],
  ])('%s', (_name, content, expected) => {
    expect(block(p(...(content as never[])))).toBe(`<p>${expected}</p>`);
  });
});

describe('tables', () => {
  const H = '<th style="border:1px solid #ccc;padding:6px 10px;background:#f0f0f0;font-weight:bold;">';
  const D = '<td style="border:1px solid #ccc;padding:6px 10px;">';
  const T = '<table style="border-collapse:collapse;width:100%;margin:1.5em 0;">';
  const cells = (open: string, ...texts: string[]) =>
    texts.map((t) => `${open}${t}</${open.slice(1, 3)}>`).join('');

  test.each<[string, unknown, string]>([
    [
      'a 3×3 table with its header row',
      table(
        row(th(p(text('a'))), th(p()), th(p())),
        row(td(p(text('b'))), td(p()), td(p())),
        row(td(p()), td(p()), td(p())),
      ),
      `${T}<tr>${cells(H, 'a', '', '')}</tr><tr>${cells(D, 'b', '', '')}</tr><tr>${cells(D, '', '', '')}</tr></table>`,
    ],
    [
      'a first row of plain cells still gives header cells',
      table(row(td(p(text('a')))), row(td(p(text('b'))))),
      `${T}<tr>${cells(H, 'a')}</tr><tr>${cells(D, 'b')}</tr></table>`,
    ],
    [
      'a header cell in a later row',
      table(row(td()), row(th(p(text('h'))), td())),
      `${T}<tr>${cells(H, '')}</tr><tr>${cells(H, 'h')}${cells(D, '')}</tr></table>`,
    ],
    [
      'a cell with bold text gives plain text',
      table(row(td(p(text('b', 'bold'))))),
      `${T}<tr>${cells(H, 'b')}</tr></table>`,
    ],
    [
      'a cell holding only a list is empty',
      table(row(td(ul(li(p(text('x'))))))),
      `${T}<tr>${cells(H, '')}</tr></table>`,
    ],
    [
      'a hard break and two paragraphs run together',
      table(row(td(p(text('a'), br(), text('b')), p(text('c'))))),
      `${T}<tr>${cells(H, 'abc')}</tr></table>`,
    ],
    [
      'a code block in a cell keeps its text',
      table(row(td(node('codeBlock', null, text('x'))))),
      `${T}<tr>${cells(H, 'x')}</tr></table>`,
    ],
    [
      'cell text is escaped',
      table(row(td(p(text('<&>'))))),
      `${T}<tr>${cells(H, '&lt;&amp;&gt;')}</tr></table>`,
    ],
    ['a table without rows', table(), ''],
    [
      'a row without cells is left out',
      table(row(), row(td(p(text('b'))))),
      `${T}<tr>${cells(D, 'b')}</tr></table>`,
    ],
    ['a table of empty rows', table(row(), { type: 'tableRow' }, null as never), ''],
  ])('%s', (_name, value, expected) => {
    expect(block(value)).toBe(expected);
  });
});

describe('scene breaks', () => {
  test.each<[unknown, string]>([
    ['blank-line', '<div style="height: 1.5em;"></div>'],
    ['asterisks', '<div style="text-align: center; margin: 1.25em 0; font-weight: bold;">* * *</div>'],
    ['emdash', '<div style="text-align: center; margin: 1.25em 0; font-weight: bold;">—</div>'],
    ['thin-rule', '<hr/>'],
    ['Asterisks', '<hr/>'],
    ['toString', '<hr/>'],
    [undefined, '<hr/>'],
  ])('%s', (style, expected) => {
    expect(renderSceneBreak(style)).toBe(expected);
    expect(renderNode(hr(), style)).toBe(expected);
  });
});

describe('bad input still gives a page that parses', () => {
  const bigImage = `data:image/png;base64,${'A'.repeat(5 * 1024 * 1024)}`;

  test.each<[string, unknown]>([
    [
      'unknown node types at every level',
      doc(node('callout', null, p(text('x'))), p(node('emoji', null)), ul(node('task', null))),
    ],
    [
      'nodes without members',
      doc(
        {} as never,
        p({} as never),
        { type: 'heading' },
        { type: 'table', content: [{}] },
        ul({} as never),
      ),
    ],
    [
      'members of the wrong type',
      doc({ type: 'paragraph', content: 'x', attrs: 7 }, { type: 'image', attrs: { src: 5 } }, h({ n: 1 })),
    ],
    [
      'control characters everywhere',
      doc(
        aligned('cen\u0001ter', text('a\u0000b\u001f', 'bold')),
        img({ src: 'x\u0002.png', alt: '\u0003' }),
      ),
    ],
    ['a 5 MB pasted image', doc(p(text('before')), img({ src: bigImage, alt: 'photo' }), p(text('after')))],
    ['markup characters in text', doc(h(1, text('<script>&</script>')), p(text('"\'<>&')))],
  ])('%s', (_name, content) => {
    const fragment = convertToHtml(content, 'asterisks');
    expect(parsesAsXhtml(fragment)).toBe(true);
  });

  test('a pasted image travels whole inside its page', () => {
    expect(convertToHtml(doc(img({ src: bigImage })), 'thin-rule')).toContain(`src="${bigImage}"`);
  });
});
