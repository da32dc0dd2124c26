import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { parsesAsXhtml } from './docBuilders';
import { htmlToXhtml } from './html';

function expectPage(html: string, expected: string) {
  const fragment = htmlToXhtml(html);
  expect(fragment).toBe(expected);
  expect(parsesAsXhtml(fragment)).toBe(true);
}

describe('no name or id in stored HTML changes what is read', () => {
  // The engines let a parsed document's named elements stand in for its members (in WebKit
  // `<img name=body>` is the document's `body`) and a form's fields for the form's (in every engine);
  // jsdom does neither, so its parsed documents are given that here.
  function exposeNames(parsed: Document) {
    const named = [
      ...parsed.querySelectorAll('img[name], form[name], embed[name], object[name], object[id]'),
    ];
    const fields = [...parsed.querySelectorAll('form')].flatMap((form) =>
      [...form.querySelectorAll('[name]')].map((field) => [form, field] as const),
    );
    // Found first: once a member is shadowed, jsdom's own look-ups no longer work.
    for (const el of named) {
      for (const name of [el.getAttribute('name'), el.getAttribute('id')])
        if (name) Object.defineProperty(parsed, name, { value: el, configurable: true });
    }
    for (const [form, field] of fields)
      Object.defineProperty(form, field.getAttribute('name')!, { value: field, configurable: true });
  }

  beforeEach(() => {
    const parse = DOMParser.prototype.parseFromString;
    vi.spyOn(DOMParser.prototype, 'parseFromString').mockImplementation(function (
      this: DOMParser,
      source: string,
      type: DOMParserSupportedType,
    ) {
      const parsed = parse.call(this, source, type);
      if (type === 'text/html') exposeNames(parsed);
      return parsed;
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  const NAMES = ['createElement', 'body', 'childNodes', 'nodeType', 'localName', 'namespaceURI', 'attributes']
    .concat(['getAttribute', 'data', 'exit']);

  test.each(
    NAMES.flatMap((name) => [
      [
        `a picture named ${name}`,
        `<p>Before</p><img src=x name=${name}><p>After</p>`,
        '<p>Before</p><p>After</p>',
      ],
      [
        `an object whose id is ${name}`,
        `<p>Before</p><object id="${name}">Fallback</object><p>After</p>`,
        '<p>Before</p><p>Fallback</p><p>After</p>',
      ],
      [
        `a form field named ${name}`,
        `<form dir="rtl"><input name=${name}><p dir="ltr">In the form</p>loose</form><p>After</p>`,
        '<p dir="ltr">In the form</p><p>loose</p><p>After</p>',
      ],
    ]),
  )('%s', (_name, html, expected) => expectPage(html, expected));
});

describe('style values are read as CSS reads them', () => {
  test.each<[string, string, string | null]>([
    [
      'a semicolon inside a string',
      `font-family:'foo[a];color:red;'`,
      'font-family: &quot;foo[a];color:red;&quot;;',
    ],
    ['a closing brace', 'font-family:foo}color=red;', null],
    ['an opening brace', 'font-family:foo{bar;', null],
    ['a value in braces', 'color:{red}', null],
    ['an empty value', 'color:', null],
    ['a string left open', "content:'red", 'content: &quot;red&quot;;'],
    [
      'a declaration that fetches, between others',
      'color: red; background: url(https://example.com/b.png); font-weight: bold',
      'color: red; font-weight: bold;',
    ],
    [
      'a shorthand naming a picture goes whole',
      'background: red url(https://example.com/b.png); color: blue',
      'color: blue;',
    ],
    ['a custom property and a value using it', '--x: url(https://example.com/b.png); color: var(--x)', null],
    ['a priority', 'color: red !important', 'color: red !important;'],
  ])('%s', (_name, style, kept) => {
    const quoted = style.replace(/"/g, '&quot;');
    expectPage(`<p style="${quoted}">t</p>`, kept === null ? '<p>t</p>' : `<p style="${kept}">t</p>`);
  });
});
