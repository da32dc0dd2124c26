import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryHost } from '../test/memoryHost';

let host: MemoryHost;
vi.mock('../ipc/invoke', () => ({
  invoke: (command: string, args: unknown) => host.invoke(command, args),
}));

const { isThere } = await import('./presence');

const asked = () => host.calls.map((c) => `${c.command.replace('plugin:fs|', '')} ${c.args.path}`);

beforeEach(() => {
  host = new MemoryHost();
  host.dirs.add('data').add('data/book');
  host.files.set('data/book/a.json', '1').set('data/book/b.json', '2').set('data/books.json', '[]');
});

describe('isThere', () => {
  it.each([
    ['a question alone', ['data/book/a.json'], [true], ['exists data/book/a.json']],
    ['a missing file alone', ['data/book/x.json'], [false], ['exists data/book/x.json']],
    [
      'questions about one folder',
      ['data/book/a.json', 'data/book/x.json', 'data/book/b.json'],
      [true, false, true],
      ['read_dir data/book'],
    ],
    [
      'one file asked twice',
      ['data/book/a.json', 'data/book/a.json'],
      [true, true],
      ['exists data/book/a.json'],
    ],
    ['a folder counts as there', ['data/book', 'data/nothing'], [true, false], ['read_dir data']],
    [
      'questions about two folders',
      ['data/book/a.json', 'data/books.json', 'data/book/x.json'],
      [true, true, false],
      ['read_dir data/book', 'exists data/books.json'],
    ],
    [
      'a folder that cannot be listed',
      ['gone/a.json', 'gone/b.json'],
      [false, false],
      ['read_dir gone', 'exists gone/a.json', 'exists gone/b.json'],
    ],
  ])('%s', async (_case, paths, expected, calls) => {
    await expect(Promise.all(paths.map(isThere))).resolves.toEqual(expected);
    expect(asked()).toEqual(calls);
  });

  it('counts a file as there when the question fails, so that the read is tried', async () => {
    vi.spyOn(host, 'invoke').mockRejectedValue('the host is busy');
    await expect(isThere('data/book/a.json')).resolves.toBe(true);
  });

  it('answers a question asked after a listing was sent with a listing of its own', async () => {
    const first = Promise.all([isThere('data/book/a.json'), isThere('data/book/c.json')]);
    await Promise.resolve();
    host.files.set('data/book/c.json', '3');
    const later = Promise.all([isThere('data/book/c.json'), isThere('data/book/b.json')]);
    await expect(first).resolves.toEqual([true, false]);
    await expect(later).resolves.toEqual([true, true]);
    expect(asked()).toEqual(['read_dir data/book', 'read_dir data/book']);
  });
});
