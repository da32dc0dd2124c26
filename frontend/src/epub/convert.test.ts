import { describe, expect, test } from 'vitest';
import { MAX_NESTING } from '../editor/nesting';
import { convertToHtml, renderNode, renderSceneBreak, type DocNode } from './convert';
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
// A picture as the editor stores one: a data URL of its bytes.
const DOT = 'data:image/png;base64,iVBORw0KGgo=';
const IMAGE_BOX = '<div style="text-align:center;margin:1.5em 0;">';
const TABLE = '<table style="border-collapse:collapse;width:100%;margin:1.5em 0;">';
const HEAD = '<th style="border:1px solid #ccc;padding:6px 10px;background:#f0f0f0;font-weight:bold;">';
const CELL = '<td style="border:1px solid #ccc;padding:6px 10px;">';

function expectPage(content: unknown, expected: string) {
  const fragment = convertToHtml(content, 'thin-rule');
  expect(fragment).toBe(expected);
  expect(parsesAsXhtml(fragment)).toBe(true);
}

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
    ['an empty document', doc(), ''],
    ['text that opens with a bracket but is not JSON', '[Note] plain text', '<p>[Note] plain text</p>'],
    ['text that opens with a brace but is not JSON', '{not json', '<p>{not json</p>'],
  ])('%s', (_name, content, expected) => {
    expect(convertToHtml(content, 'thin-rule')).toBe(expected);
  });
});

describe('a stored value that is no document gives the text the editor shows of it', () => {
  const document = doc(p(text('Hello')));

  test.each<[string, unknown, string]>([
    ['the JSON text of a list of HTML', '["<p>ARR-TEXT</p>"]', '<p>ARR-TEXT</p>'],
    [
      'a list of HTML, plain text and values',
      ['<h2>T</h2>', 1, 'plain & simple', null, true],
      '<h2>T</h2><p>plain &amp; simple</p>',
    ],
    ['a list of documents', [document, document], '<p>Hello</p><p>Hello</p>'],
    [
      'a list of nodes with text among them',
      [p(text('a')), text('b'), text('c', 'bold'), h(2, text('d'))],
      '<p>a</p><p>b<strong>c</strong></p><h2>d</h2>',
    ],
    ['nodes and HTML in turn', [text('a'), '<p>b</p>', text('c')], '<p>a</p><p>b</p><p>c</p>'],
    ['a node that is no document', { type: 'paragraph', content: [text('x')] }, '<p>x</p>'],
    [
      'a document whose content is one node',
      { type: 'doc', content: quote(p(text('x'))) },
      '<blockquote><p>x</p></blockquote>',
    ],
    ['the JSON text of a copyright form', '{"penName":"J. Pen","year":2026}', ''],
    ['a document whose content is text', { type: 'doc', content: 'x' }, ''],
    ['a document without content', { type: 'doc' }, ''],
    ['a list of numbers', [1, 2], ''],
    ['a number', 42, ''],
    ['true', true, ''],
  ])('%s', (_name, content, expected) => expectPage(content, expected));
});

describe('a node of a type the editor has no node for gives way to what it holds', () => {
  test.each<[string, DocNode, string]>([
    [
      'its blocks where it stands',
      doc(p(text('a')), node('callout', null, p(text('b')), quote(p(text('c'))))),
      '<p>a</p><p>b</p><blockquote><p>c</p></blockquote>',
    ],
    [
      'its text among blocks, in a paragraph of its own',
      doc(p(text('a')), node('aside', null, text('b'), br(), text('c', 'bold')), p(text('d'))),
      '<p>a</p><p>b<br/><strong>c</strong></p><p>d</p>',
    ],
    [
      'its text beside other text among blocks',
      doc(text('a'), node('span', null, text('b')), h(1, text('c')), text('d')),
      '<p>ab</p><h1>c</h1><p>d</p>',
    ],
    [
      'inside a line',
      doc(p(text('a'), node('mention', null, text('b', 'italic')), text('c'))),
      '<p>a<em>b</em>c</p>',
    ],
    [
      'blocks inside it within a line give their text',
      doc(p(node('box', null, p(text('b')), img({ src: DOT, alt: 'pic' }), ul(li(p(text('c'))))))),
      '<p>bc</p>',
    ],
    [
      'in a heading and in a code block',
      doc(h(2, node('x', null, text('T'))), node('codeBlock', null, node('y', null, text('a<b')))),
      '<h2>T</h2><pre>a&lt;b</pre>',
    ],
    ['in a list item', doc(ul(li(node('details', null, p(text('x')))))), '<ul><li><p>x</p></li></ul>'],
    [
      'in a table cell',
      doc(table(row(td(node('note', null, text('x')))))),
      `${TABLE}<tr>${HEAD}<p>x</p></th></tr></table>`,
    ],
    ['a document inside a document', doc(doc(p(text('x')))), '<p>x</p>'],
    ['a node without type', doc({ content: [p(text('x'))] }), '<p>x</p>'],
    ['nodes holding nothing', doc(node('constructor', null), node('__proto__', null), { type: 'emoji' }), ''],
  ])('%s', (_name, content, expected) => expectPage(content, expected));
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
      `Intro <b>bold</b><br><h2>Head</h2>\n<p>para</p>\n<img src="${DOT}">tail`,
      `<p>Intro <b>bold</b><br /></p><h2>Head</h2>\n<p>para</p>\n<p><img src="${DOT}" alt="" />tail</p>`,
    ],
    ['blank text between blocks stays', '<p>a</p>\n  <p>b</p>', '<p>a</p>\n  <p>b</p>'],
    ['a comment alone', '<!-- nothing -->', ''],
    ['plain text with an entity', 'Fish &amp; chips', '<p>Fish &amp; chips</p>'],
    ['a comment holding "--"', '<!-- a -- b --><p>kept</p>', '<p>kept</p>'],
    ['a whole document', '<html><head><title>x</title></head><body><p>b</p></body></html>', '<p>b</p>'],
    ['an attribute name XML refuses', '<p a"b="1">words <b>kept</b></p>', '<p>words <b>kept</b></p>'],
    ['control characters', '<p title="a\u0001b">c\u0000d\uffff</p>', '<p title="ab">cd</p>'],
    ['control characters as references', '<p>a&#1;b&#xFFFE;c</p>', '<p>abc</p>'],
  ])('%s', (_name, html, expected) => expectPage(html, expected));
});

describe('HTML that XHTML 1.1 cannot hold keeps its structure', () => {
  test.each<[string, string, string]>([
    [
      'Word-made markup',
      '<h1>Chapter</h1><p class=MsoNormal>First para<o:p></o:p></p><p>Second <b>bold</b></p>',
      '<h1>Chapter</h1><p class="MsoNormal">First para</p><p>Second <b>bold</b></p>',
    ],
    [
      'elements of another vocabulary keep their text',
      '<p>Before <v:shape id="s1"><v:textbox>in shape</v:textbox></v:shape> after</p><p>Next</p>',
      '<p>Before in shape after</p><p>Next</p>',
    ],
    [
      'a formula keeps its text, not its second spelling',
      '<p>So <math><semantics><mi>E</mi><mo>=</mo><mi>m</mi><annotation encoding="TeX">E=m</annotation>' +
        '</semantics></math> holds.</p><p>Next</p>',
      '<p>So E=m holds.</p><p>Next</p>',
    ],
    [
      'a table stays a table',
      '<table border=1 cellpadding=0 width=300><tbody><tr><td align=center colspan=2 width=200>A</td></tr>' +
        '<tr><th scope=row>B</th><td valign=top>C</td></tr></tbody></table>',
      '<table border="1"><tr><td colspan="2" style="text-align: center;">A</td></tr>' +
        '<tr><th>B</th><td>C</td></tr></table>',
    ],
    [
      'a table inside a paragraph',
      '<p class=x>Intro<table><tr><td>cell</td></tr></table>outro</p>',
      '<p class="x">Intro</p><table><tr><td>cell</td></tr></table><p class="x">outro</p>',
    ],
    [
      'a block inside an inline element',
      '<span class="x">a<div>b</div>c</span>',
      '<p><span class="x">a</span></p><div>b</div><p><span class="x">c</span></p>',
    ],
    [
      'elements XHTML 1.1 has no name for',
      '<p><u>u</u> <s>s</s> <strike>k</strike> <font face=Arial color=red>f</font> <mark>m</mark></p>' +
        '<center>mid</center><section><p>inside</p></section>',
      '<p><span style="text-decoration: underline;">u</span> <span style="text-decoration: line-through;">s</span>' +
        ' <span style="text-decoration: line-through;">k</span> f m</p>' +
        '<div style="text-align: center;">mid</div><div><p>inside</p></div>',
    ],
    [
      'text in a quote, an item outside a list',
      '<blockquote>said<p>more</p></blockquote><li>loose item</li>',
      '<blockquote><p>said</p><p>more</p></blockquote><div>loose item</div>',
    ],
    ['text in a list', '<ul>loose<li>one</li></ul>', '<ul><li>loose</li><li>one</li></ul>'],
    [
      'a definition list',
      '<dl><dt>Term</dt><dd>Says <em>this</em></dd></dl>',
      '<dl><dt>Term</dt><dd>Says <em>this</em></dd></dl>',
    ],
    ['lists and tables with nothing in them', '<ul></ul><table></table><ol> </ol><p>kept</p>', '<p>kept</p>'],
    [
      'preformatted text under older names',
      '<p>a</p><xmp>if (a < b) go();</xmp><listing>two</listing>',
      '<p>a</p><pre>if (a &lt; b) go();</pre><pre>two</pre>',
    ],
    [
      'pictures and size changes in preformatted text',
      `<pre>x <img src="${DOT}" alt="pic"> H<sub>2</sub>O</pre>`,
      '<pre>x pic H2O</pre>',
    ],
    [
      'attributes XHTML 1.1 has not',
      '<h2 id="x" lang="en" dir="RTL" title="t" data-n="1" align="middle">T</h2><bdo>b</bdo><bdo dir=ltr>c</bdo>',
      '<h2 dir="rtl" title="t">T</h2><p><span>b</span><bdo dir="ltr">c</bdo></p>',
    ],
  ])('%s', (_name, html, expected) => expectPage(html, expected));
});

describe('nothing a reader would run or fetch reaches the page', () => {
  test.each<[string, string, string]>([
    [
      'a script',
      '<p>a<script>alert(1)</script>b</p><script src="https://example.com/x.js"></script>',
      '<p>ab</p>',
    ],
    [
      'event attributes',
      `<p onclick="x()" ONMOUSEOVER="y">t</p><img src="${DOT}" onerror="z()" alt="d">`,
      `<p>t</p><p><img src="${DOT}" alt="d" /></p>`,
    ],
    [
      'links',
      '<p><a href="javascript:alert(1)">click</a> and <a href="https://example.com/">site</a></p>',
      '<p>click and site</p>',
    ],
    [
      'frames, objects, forms and meta elements',
      '<iframe src="https://example.com/">inner</iframe>' +
        '<object data="https://example.com/x.swf"><param name="a" value="b">fallback</object>' +
        '<embed src="https://example.com/e"><form action="https://example.com/"><p>in form<input name="q"></p>' +
        '<button>Send</button></form><meta http-equiv="refresh" content="0;url=https://example.com/">',
      '<p>fallback</p><p>in form</p><p>Send</p>',
    ],
    [
      'style sheets',
      '<link rel="stylesheet" href="https://example.com/s.css"><style>@import url(https://example.com/t.css);</style>' +
        '<p style="color: red; background: url(https://example.com/b.png); font-weight: bold">styled</p>',
      '<p style="color: red; font-weight: bold;">styled</p>',
    ],
    [
      'declarations that could fetch in other spellings',
      '<p style="width: expression(alert(1)); b\\61ckground: u\\72l(https://example.com/); color: rgb(1, 2, 3); ' +
        'list-style: image-set(&quot;https://example.com/i.png&quot; 1x)">e</p>',
      '<p style="color: rgb(1, 2, 3);">e</p>',
    ],
    [
      'pictures that are not inside the page',
      '<p><img src="https://example.com/a.png" alt="remote"> <img src="pics/b.png" alt="relative"> ' +
        '<img src="javascript:alert(1)"> <img src="data:image/svg+xml;base64,PHN2Zz4=" alt="vector"></p>',
      '<p>remote relative  vector</p>',
    ],
    [
      'pictures whose address only holds a data address',
      `<p><img src="https://example.com/a.png?${DOT}" alt="query"> ` +
        `<img src="https://example.com/a.png#${DOT}" alt="fragment"></p>`,
      '<p>query fragment</p>',
    ],
    ['drawings', '<p>x<svg><script>alert(1)</script><text>drawn</text></svg>y</p>', '<p>xy</p>'],
  ])('HTML: %s', (_name, html, expected) => expectPage(html, expected));

  test.each<[string, unknown, string]>([
    [
      'a script address as a picture',
      img({ src: 'javascript:alert(1)', alt: 'A map' }),
      `${IMAGE_BOX}A map</div>`,
    ],
    [
      'a remote picture',
      img({ src: 'https://example.com/a.png', alt: 'A <map>' }),
      `${IMAGE_BOX}A &lt;map&gt;</div>`,
    ],
    ['a relative picture without alt', img({ src: 'map.png' }), ''],
    ...['?', '#'].map<[string, unknown, string]>((mark) => [
      `a remote picture with a data address after "${mark}"`,
      img({ src: `https://example.com/a.png${mark}${DOT}`, alt: 'remote' }),
      `${IMAGE_BOX}remote</div>`,
    ]),
    [
      'a drawing as a data URL',
      img({ src: 'data:image/svg+xml;base64,PHN2Zz4=', alt: 'v' }),
      `${IMAGE_BOX}v</div>`,
    ],
    [
      'a data URL of another type',
      img({ src: 'data:text/html;base64,PHA+', alt: 'h' }),
      `${IMAGE_BOX}h</div>`,
    ],
    [
      'a GIF',
      img({ src: 'data:image/gif;base64,R0lGODlh' }),
      `${IMAGE_BOX}<img src="data:image/gif;base64,R0lGODlh" alt="" style="max-width:100%;height:auto;" /></div>`,
    ],
    [
      'an alignment carrying declarations',
      aligned('center;background-image:url(http://example.com/x.png)', text('x')),
      '<p>x</p>',
    ],
    ['an alignment that would leave its attribute', aligned('left"x'), '<p></p>'],
    [
      'an alignment the editor never writes',
      node('heading', { level: 2, textAlign: 'middle' }, text('x')),
      '<h2>x</h2>',
    ],
    ...(['left', 'center', 'right', 'justify'] as const).map<[string, unknown, string]>((align) => [
      `the alignment ${align}`,
      aligned(align, text('x')),
      `<p style="text-align: ${align};">x</p>`,
    ]),
  ])('document: %s', (_name, value, expected) => {
    expect(block(value)).toBe(expected);
  });
});

describe('content of any depth', () => {
  const DEPTH = 5000;
  // The HTML reader of the tests is slow on deep markup; a browser's stops nesting at 512.
  const HTML_DEPTH = 1000;
  const nest = (wrap: (inner: DocNode) => DocNode, inner: DocNode) => {
    let node = inner;
    for (let i = 0; i < DEPTH; i++) node = wrap(node);
    return node;
  };
  // How deep the elements of a fragment nest, and its text in order.
  function shape(fragment: string) {
    const page = new DOMParser().parseFromString(
      `<div xmlns="http://www.w3.org/1999/xhtml">${fragment}</div>`,
      'application/xhtml+xml',
    );
    let deepest = 0;
    const texts: string[] = [];
    const work: [Node, number][] = [[page.documentElement, 0]];
    for (let next = work.pop(); next; next = work.pop()) {
      const [at, depth] = next;
      deepest = Math.max(deepest, depth);
      if (at.nodeType === Node.TEXT_NODE) texts.push(at.textContent!);
      for (const child of [...at.childNodes].reverse()) work.push([child, depth + 1]);
    }
    return { deepest, text: texts.join(' ') };
  }

  test.each<[string, () => unknown, string]>([
    ['quotes in a document', () => doc(nest((inner) => quote(inner), p(text('deep')))), 'deep'],
    [
      'lists in a document, each item with its text',
      () => doc(nest((inner) => ul(li(p(text('level')), inner)), p(text('bottom')))),
      `${'level '.repeat(DEPTH)}bottom`,
    ],
    [
      'the JSON text of such a document',
      // Spelled out: JSON.stringify itself recurses.
      () =>
        `{"type":"doc","content":[${'{"type":"blockquote","content":['.repeat(DEPTH)}` +
        `${JSON.stringify(p(text('deep')))}${']}'.repeat(DEPTH)}]}`,
      'deep',
    ],
    [
      'quotes in HTML',
      () => `${'<blockquote>'.repeat(HTML_DEPTH)}deep${'</blockquote>'.repeat(HTML_DEPTH)}`,
      'deep',
    ],
    [
      'divisions in HTML, each with its text',
      () => `${'<div>level'.repeat(HTML_DEPTH)}${'</div>'.repeat(HTML_DEPTH)}`,
      'level '.repeat(HTML_DEPTH).trim(),
    ],
    [
      'nodes of unknown types in a document, in a line and in a table',
      () =>
        doc(
          nest((inner) => node('box', null, inner), p(text('one'))),
          p(nest((inner) => node('span', null, inner), text('two'))),
          nest((inner) => table(row(td(inner))), p(text('three'))),
        ),
      'one two three',
    ],
    ['emphasis in HTML', () => `<p>${'<b>'.repeat(HTML_DEPTH)}deep${'</b>'.repeat(HTML_DEPTH)}</p>`, 'deep'],
  ])('%s gives a page of all its text, nested no deeper than a reader opens', (_name, content, expected) => {
    const fragment = convertToHtml(content(), 'thin-rule');
    const { deepest, text: all } = shape(fragment);
    expect(all.replace(/\s+/g, ' ')).toBe(expected);
    expect(deepest).toBeLessThanOrEqual(80);
    expect(parsesAsXhtml(fragment)).toBe(true);
  });
});

describe('blocks nest as deep as the editor opens them, and no deeper', () => {
  const around = (levels: number, wrap: (inner: DocNode) => DocNode) => {
    let inner = p(text('deep'));
    for (let i = 0; i < levels; i++) inner = wrap(inner);
    return doc(inner);
  };
  const html = (levels: number, open: string, close: string) =>
    `${open.repeat(levels)}<p>deep</p>${close.repeat(levels)}`;
  // Each counted as the elements it takes to hold a block: a list two, a table three.
  const kinds: [string, string, number, (levels: number) => unknown, (levels: number) => string][] = [
    [
      'quotes',
      'blockquote',
      MAX_NESTING,
      (n) => around(n, (inner) => quote(inner)),
      (n) => html(n, '<blockquote>', '</blockquote>'),
    ],
    [
      'lists',
      'ul',
      MAX_NESTING / 2,
      (n) => around(n, (inner) => ul(li(inner))),
      (n) => html(n, '<ul><li>', '</li></ul>'),
    ],
    [
      'tables',
      'table',
      Math.floor(MAX_NESTING / 3),
      (n) => around(n, (inner) => table(row(td(inner)))),
      (n) => html(n, '<table><tr><td>', '</td></tr></table>'),
    ],
  ];
  const cases = kinds.flatMap(([kind, name, fit, fromDocument, fromHtml]) =>
    [fit, fit + 1, fit + 6].flatMap((levels) => [
      [`${levels} ${kind} in a document give ${fit}`, fromDocument(levels), name, fit],
      [`${levels} ${kind} in HTML give ${fit}`, fromHtml(levels), name, fit],
    ]),
  ) as [string, unknown, string, number][];

  test.each(cases)('%s, the text kept', (_name, content, name, fit) => {
    const fragment = convertToHtml(content, 'thin-rule');
    expect(fragment.split(`<${name}`).length - 1).toBe(fit);
    expect(fragment).toContain('deep');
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
    ['a list of values that are no node', ol(null as never, 5 as never), ''],
    ['a list holding text', ol(node('callout', null, text('x'))), '<ol><li><p>x</p></li></ol>'],
    [
      'a list holding blocks beside its items',
      ul(p(text('a')), quote(p(text('b'))), li(p(text('c'))), text('d')),
      '<ul><li><p>a</p><blockquote><p>b</p></blockquote></li><li><p>c</p></li><li><p>d</p></li></ul>',
    ],
    ['a quote holding text directly', quote(text('q')), '<blockquote><p>q</p></blockquote>'],
    [
      'a code block keeps its text, escaped',
      node('codeBlock', { language: 'js' }, text('if (a < b && c) {\n  go("x");\n}')),
      '<pre>if (a &lt; b &amp;&amp; c) {\n  go(&quot;x&quot;);\n}</pre>',
    ],
    [
      'a code block with a stored line break',
      node('codeBlock', null, text('l1'), br(), text('l2')),
      '<pre>l1\nl2</pre>',
    ],
    ['an empty code block', node('codeBlock', null), '<pre></pre>'],
    ['text where a block belongs', text('x'), '<p>x</p>'],
    ['empty text where a block belongs', text(''), ''],
    ['a hard break where a block belongs', br(), '<p><br/></p>'],
    ['a row where a block belongs', row(td(p(text('x')))), ''],
    ['a type named after an object member', node('constructor', null), ''],
    ['a type named __proto__', node('__proto__', null), ''],
    ['nothing', undefined, ''],
    ['null', null, ''],
    ['a string', 'paragraph', ''],
    ['an image without src', img({ alt: 'x' }), `${IMAGE_BOX}x</div>`],
    ['an image with src null', img({ src: null, alt: 'x' }), `${IMAGE_BOX}x</div>`],
    ['an image whose src is a number', img({ src: 5, alt: 'x' }), `${IMAGE_BOX}x</div>`],
    ['an image with neither src nor alt', img({ alt: 5 }), ''],
    [
      'an image without alt',
      img({ src: 'data:image/png;base64,AAAA' }),
      '<div style="text-align:center;margin:1.5em 0;"><img src="data:image/png;base64,AAAA" alt="" style="max-width:100%;height:auto;" /></div>',
    ],
    [
      'an image whose alt has a quote',
      img({ src: DOT, alt: 'say "cheese"', title: 't', width: 9 }),
      `${IMAGE_BOX}<img src="${DOT}" alt="say &quot;cheese&quot;" style="max-width:100%;height:auto;" /></div>`,
    ],
  ])('%s', (_name, value, expected) => {
    expect(block(value)).toBe(expected);
  });

  test('a code block between two paragraphs stands between them', () => {
    const content = doc(p(text('a')), node('codeBlock', null, text('x')), p(text('b')));
    expect(convertToHtml(content, 'thin-rule')).toBe('<p>a</p><pre>x</pre><p>b</p>');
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
  const cells = (open: string, ...inner: string[]) =>
    inner.map((t) => `${open}${t}</${open.slice(1, 3)}>`).join('');

  test.each<[string, unknown, string]>([
    [
      'a 3×3 table with its header row',
      table(
        row(th(p(text('a'))), th(p()), th(p())),
        row(td(p(text('b'))), td(p()), td(p())),
        row(td(p()), td(p()), td(p())),
      ),
      `${TABLE}<tr>${cells(HEAD, '<p>a</p>', '<p></p>', '<p></p>')}</tr>` +
        `<tr>${cells(CELL, '<p>b</p>', '<p></p>', '<p></p>')}</tr>` +
        `<tr>${cells(CELL, '<p></p>', '<p></p>', '<p></p>')}</tr></table>`,
    ],
    [
      'a first row of plain cells still gives header cells',
      table(row(td(p(text('a')))), row(td(p(text('b'))))),
      `${TABLE}<tr>${cells(HEAD, '<p>a</p>')}</tr><tr>${cells(CELL, '<p>b</p>')}</tr></table>`,
    ],
    [
      'a header cell in a later row',
      table(row(td()), row(th(p(text('h'))), td())),
      `${TABLE}<tr>${cells(HEAD, '')}</tr><tr>${cells(HEAD, '<p>h</p>')}${cells(CELL, '')}</tr></table>`,
    ],
    [
      'paragraphs and a list typed in a cell',
      table(row(td(p(text('CELLWORD')), p(text('SECONDPARA')), ul(li(p(text('LISTINCELL'))))))),
      `${TABLE}<tr>${HEAD}<p>CELLWORD</p><p>SECONDPARA</p><ul><li><p>LISTINCELL</p></li></ul></th></tr></table>`,
    ],
    [
      'marks, a line break, a heading, a quote, code and a picture in a cell',
      table(
        row(td()),
        row(
          td(
            h(3, text('Head')),
            p(text('b', 'bold'), br(), text('<&>')),
            quote(p(text('q'))),
            node('codeBlock', null, text('x')),
            img({ src: DOT, alt: 'dot' }),
          ),
        ),
      ),
      `${TABLE}<tr>${cells(HEAD, '')}</tr><tr>${cells(
        CELL,
        '<h3>Head</h3><p><strong>b</strong><br/>&lt;&amp;&gt;</p><blockquote><p>q</p></blockquote><pre>x</pre>' +
          `${IMAGE_BOX}<img src="${DOT}" alt="dot" style="max-width:100%;height:auto;" /></div>`,
      )}</tr></table>`,
    ],
    [
      'spans, widths and cell alignment are dropped',
      table(row(node('tableCell', { colspan: 2, rowspan: 3, colwidth: [9], align: 'center' }, p(text('x'))))),
      `${TABLE}<tr>${cells(HEAD, '<p>x</p>')}</tr></table>`,
    ],
    ['text straight in a cell', table(row(td(text('x')))), `${TABLE}<tr>${cells(HEAD, '<p>x</p>')}</tr></table>`],
    [
      'a table in a cell',
      table(row(td(table(row(td(p(text('in')))))))),
      `${TABLE}<tr>${HEAD}${TABLE}<tr>${HEAD}<p>in</p></th></tr></table></th></tr></table>`,
    ],
    ['a table without rows', table(), ''],
    [
      'a row without cells is left out',
      table(row(), row(td(p(text('b'))))),
      `${TABLE}<tr>${cells(CELL, '<p>b</p>')}</tr></table>`,
    ],
    ['a table of empty rows', table(row(), { type: 'tableRow' }, null as never), ''],
  ])('%s', (_name, value, expected) => {
    const fragment = block(value);
    expect(fragment).toBe(expected);
    expect(parsesAsXhtml(fragment)).toBe(true);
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
