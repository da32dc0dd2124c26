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
  it('lists every byte as a number, frozen', () => {
    const list = byteList(new Uint8Array([0, 9, 10, 99, 100, 255]));
    expect(list).toEqual([0, 9, 10, 99, 100, 255]);
    expect(Object.isFrozen(list)).toBe(true);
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

  it('is the JSON text also when a text of the value is the marker of a list', () => {
    vi.spyOn(crypto, 'randomUUID').mockReturnValueOnce('0-0-0-0-0');
    const value = { title: 'byte list 0-0-0-0-0', bytes: all };
    expect(text(jsonBody(value))).toBe(JSON.stringify(value));
  });
});
