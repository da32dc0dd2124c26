import { describe, expect, it, vi } from 'vitest';
import { byteList, jsonBody, utf8 } from './jsonBody';

const text = (body: Uint8Array) => new TextDecoder().decode(body);

describe('utf8', () => {
  it.each([
    ['empty text', ''],
    ['ASCII', '{"path":"data/books.json"}'],
    ['accented letters', 'Café, naïve, façade'],
    ['a letter of two bytes last', 'abc é'],
    ['a character outside the basic plane', 'title 📚 and more'],
    ['a pair of surrogates last', 'x📚'],
    ['a lone surrogate', 'a\ud800b'],
    ['only characters of three bytes', '„“—…'],
  ])('gives the bytes TextEncoder gives for %s', (_case, value) => {
    expect([...utf8(value)]).toEqual([...new TextEncoder().encode(value)]);
  });
});

describe('byteList', () => {
  it('lists every byte as a number', () => {
    expect(byteList(new Uint8Array([0, 9, 10, 99, 100, 255]))).toEqual([0, 9, 10, 99, 100, 255]);
  });
});

describe('jsonBody', () => {
  const all = byteList(Uint8Array.from({ length: 256 }, (_, n) => n));
  const empty = byteList(new Uint8Array());
  const plain = [137, 80, 78, 71];

  it.each([
    ['no byte list', { path: 'a/b.json', data: 'Œuvres — 📚', options: { baseDir: 14 } }],
    ['a byte list of every value, deep inside', { args: { settings: { epub: { cover: { bytes: all } } } } }],
    ['an empty byte list', { bytes: empty }],
    ['a byte list at the top', all],
    ['the same list twice, and another', { a: all, b: [all, 'between', empty], c: all }],
    ['a list of numbers not made by byteList', { bytes: plain }],
    ['text around a list that is not ASCII', { before: 'Größe 📚', bytes: all, after: '„fin“' }],
  ])('is the JSON text with %s', (_case, value) => {
    expect(text(jsonBody(value))).toBe(JSON.stringify(value));
  });

  // Each change is made after the list's text was.
  it.each([
    ['an element changed', (list: number[]) => (list[2] = 7)],
    ['an element added', (list: number[]) => list.push(1)],
    ['the last element taken away', (list: number[]) => list.pop()],
    [
      'the list and the bytes it was made from changed alike',
      (list: number[], bytes: Uint8Array) => {
        list[0] = 9;
        bytes[0] = 9;
      },
    ],
  ])('is the JSON text of the list as it is now, with %s', (_case, change) => {
    const bytes = new Uint8Array([1, 2, 3]);
    const list = byteList(bytes);
    change(list, bytes);
    expect(text(jsonBody({ bytes: list }))).toBe(JSON.stringify({ bytes: list }));
  });

  it('is the JSON text also when a text of the value is the marker of a list', () => {
    vi.spyOn(crypto, 'randomUUID').mockReturnValueOnce('0-0-0-0-0');
    const value = { title: 'byte list 0-0-0-0-0', bytes: all };
    expect(text(jsonBody(value))).toBe(JSON.stringify(value));
  });
});
