import { describe, expect, it } from 'vitest';
import { jsonText } from './jsonText';

// A record holding a record … `depth` times, around the number 1, and its compact text.
function nested(depth: number): { value: unknown; text: string } {
  const text = '{"a":'.repeat(depth) + '1' + '}'.repeat(depth);
  return { value: JSON.parse(text), text };
}

describe('jsonText', () => {
  const values: [string, unknown][] = [
    ['a record', { b: 1, a: [true, null, 'q"\n'], c: {}, d: [] }],
    ['members JSON leaves out', { gone: undefined, f: () => 1, kept: 2, list: [undefined, () => 1] }],
    ['numbers it cannot write', [NaN, Infinity, -0, 1e21]],
    ['a date', { when: new Date(0) }],
    ['nothing', undefined],
    ['a text', 'plain'],
  ];

  it.each(values)('writes %s as JSON.stringify does', (_what, value) => {
    for (const indent of [0, 2]) {
      expect(jsonText(value, indent)).toBe(JSON.stringify(value, null, indent) ?? 'null');
    }
  });

  // Deep down the loop writes it, with no line breaks: as JSON.stringify writes it compact.
  it.each(values)('writes %s deep down as JSON.stringify does', (_what, value) => {
    const depth = 30000;
    let deep: unknown = { a: value };
    for (let i = 0; i < depth; i++) deep = { a: deep };
    const expected = '{"a":'.repeat(depth) + JSON.stringify({ a: value }) + '}'.repeat(depth);
    expect(jsonText(deep)).toBe(expected);
    expect(jsonText(deep, 2).replace(/\n */g, '').replace(/": /g, '":')).toBe(expected);
  });

  it('writes a value deeper than JSON.stringify follows, indenting only its first levels', () => {
    const { value, text } = nested(30000);
    expect(() => JSON.stringify(value)).toThrow(RangeError);
    expect(jsonText(value)).toBe(text);

    const lines = jsonText(value, 2).split('\n');
    // An opening line, then for each of the 100 levels indented a line with its member and one
    // with its closing brace.
    expect(lines).toHaveLength(201);
    expect(lines.slice(0, 3)).toEqual(['{', '  "a": {', '    "a": {']);
    expect(lines.at(-1)).toBe('}');
    expect(lines.join('').replace(/\s/g, '')).toBe(text);
  });

  it('refuses a value that holds itself', () => {
    const value: Record<string, unknown> = { depth: nested(30000).value };
    (value as { self?: unknown }).self = value;
    expect(() => jsonText(value)).toThrow(TypeError);
  });
});
