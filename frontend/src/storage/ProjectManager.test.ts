import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryHost } from '../test/memoryHost';

let host: MemoryHost;
vi.mock('../ipc/invoke', () => ({
  invoke: (command: string, args: unknown) => host.invoke(command, args),
}));

const { ProjectManager } = await import('./ProjectManager');
const { legacyDirName, newDirName } = await import('./paths');
const { createDefaultStructure } = await import('./defaultOutline');

const INDEX = 'data/books.json';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function folderOf(dirName: string): string {
  return `data/content/${dirName}`;
}

function seedBook(id: string, extra: Record<string, unknown> = {}) {
  const book = {
    id,
    title: 'Seeded',
    subtitle: '',
    author: 'A',
    coverColor: '#000',
    lastModified: 1,
    dirName: `${id}-seeded`,
    lastEdited: '2024-01-01T00:00:00.000Z',
    ...extra,
  };
  host.files.set(INDEX, JSON.stringify([book]));
  host.dirs.add('data').add('data/content').add(folderOf(`${id}-seeded`));
  return book;
}

beforeEach(() => {
  host = new MemoryHost();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('folder names', () => {
  it.each([
    ['Plain', 'id-plain'],
    ['My Book: Part 2!', 'id-my_book__part_2_'],
    ['Café au lait', 'id-caf__au_lait'],
    ['', 'id-'],
  ])('title %j gives %j', (title, expected) => {
    expect(legacyDirName('id', title)).toBe(expected);
    expect(newDirName('id', title)).toBe(expected);
  });

  it('keeps a new folder name within the file-name limit of the disk', () => {
    const name = newDirName(crypto.randomUUID(), 'x'.repeat(1000));
    expect(name.length).toBeLessThanOrEqual(255);
  });
});

describe('createBook', () => {
  it.each([
    [undefined, 'Untitled Book'],
    ['   ', 'Untitled Book'],
    ['  Dune  ', 'Dune'],
  ])('with title %j stores the record titled %j', async (title, expected) => {
    const book = await ProjectManager.createBook(title, ' A subtitle ');
    expect(book).toMatchObject({ title: expected, subtitle: 'A subtitle', author: 'Unknown Author' });
    expect(book.id).toMatch(UUID);
    expect(book.dirName).toBe(legacyDirName(book.id, expected));
    expect(new Date(book.lastEdited).toISOString()).toBe(book.lastEdited);
    expect(typeof book.lastModified).toBe('number');
    expect(host.json(INDEX)).toEqual([book]);
  });

  it('writes the default outline and an empty-string file per manuscript item', async () => {
    const book = await ProjectManager.createBook('Outline');
    const folder = folderOf(book.dirName!);
    const structure = host.json(`${folder}/structure.json`) as import('./types').ProjectStructure;

    const titles = (items: { type: string; title: string }[]) => items.map((i) => [i.type, i.title]);
    expect(titles(structure.front)).toEqual([
      ['copyright', 'Copyright'],
      ['toc', 'Start Contents'],
    ]);
    expect(titles(structure.body)).toEqual([['chapter', 'Chapter 1']]);
    expect(structure.back).toEqual([]);
    expect(structure.research.map((c) => [c.type, c.title, c.items])).toEqual([
      ['category', 'Characters', []],
      ['category', 'Locations', []],
      ['category', 'Notes', []],
    ]);

    const items = [...structure.front, ...structure.body];
    const ids = [...items, ...structure.research].map((i) => i.id);
    expect(new Set(ids).size).toBe(ids.length);
    ids.forEach((id) => expect(id).toMatch(UUID));

    const itemFiles = [...host.files.keys()].filter(
      (p) => p.startsWith(folder) && p !== `${folder}/structure.json`,
    );
    expect(itemFiles.sort()).toEqual(items.map((i) => `${folder}/${i.id}.json`).sort());
    for (const item of items) {
      expect(host.files.get(`${folder}/${item.id}.json`)).toBe('""');
      await expect(ProjectManager.loadContent(book.id, item.id)).resolves.toBe('');
    }
  });

  it('writes every file as JSON indented by two spaces', async () => {
    const book = await ProjectManager.createBook('Indent');
    await ProjectManager.createBook('Second');
    for (const path of [INDEX, `${folderOf(book.dirName!)}/structure.json`]) {
      const text = host.files.get(path)!;
      expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
      expect(text).toContain('\n  ');
    }
  });

  it('keeps both books when two are created at once', async () => {
    host.writeDelay = (path) => (path === INDEX ? 5 : 0);
    const [a, b] = await Promise.all([ProjectManager.createBook('A'), ProjectManager.createBook('B')]);
    expect((await ProjectManager.listBooks()).map((x) => x.id).sort()).toEqual([a.id, b.id].sort());
  });

  it('adds nothing to the index when the book folder cannot be written', async () => {
    host.failWrite = (path) => path.endsWith('structure.json');
    await expect(ProjectManager.createBook('Doomed')).rejects.toMatch(/^disk full/);
    expect(host.files.has(INDEX)).toBe(false);
    expect(console.error).toHaveBeenCalled();
  });
});

describe('the library index', () => {
  it.each([
    ['missing', undefined, undefined, []],
    ['damaged, backup readable', '{oops', 'backup', ['b']],
    ['not a list, backup readable', '{"id":"x"}', 'backup', ['b']],
    ['damaged, backup damaged', '{oops', '[nope', []],
    ['damaged, no backup', '{oops', undefined, []],
  ])('%s', async (_case, main, backup, expectedIds) => {
    if (main !== undefined) host.files.set(INDEX, main);
    if (backup === 'backup') host.files.set(`${INDEX}.backup`, JSON.stringify([{ id: 'b', title: 'B' }]));
    else if (backup !== undefined) host.files.set(`${INDEX}.backup`, backup);
    expect((await ProjectManager.listBooks()).map((b) => b.id)).toEqual(expectedIds);
  });

  it('copies the previous index to its backup before writing a new one', async () => {
    const first = await ProjectManager.createBook('First');
    const before = host.files.get(INDEX);
    await ProjectManager.createBook('Second');
    expect(host.files.get(`${INDEX}.backup`)).toBe(before);
    expect(host.json(`${INDEX}.backup`)).toEqual([first]);
  });

  it('does not overwrite a good backup with a damaged index', async () => {
    const good = JSON.stringify([{ id: 'kept', title: 'Kept', dirName: 'kept' }]);
    host.files.set(INDEX, '{damaged');
    host.files.set(`${INDEX}.backup`, good);
    host.dirs.add('data').add('data/content');
    await ProjectManager.createBook('New');
    expect(host.files.get(`${INDEX}.backup`)).toBe(good);
    expect((await ProjectManager.listBooks()).map((b) => b.title)).toEqual(['Kept', 'New']);
  });

  it('logs and rethrows a failed write', async () => {
    host.dirs.add('data');
    host.failWrite = (path) => path === INDEX;
    await expect(ProjectManager.createBook('X')).rejects.toBe(`disk full: ${INDEX}`);
    expect(console.error).toHaveBeenCalledWith(`Failed to write ${INDEX}:`, `disk full: ${INDEX}`);
  });
});

describe('updateBook', () => {
  it('changes title and subtitle but keeps the folder', async () => {
    const book = await ProjectManager.createBook('Old');
    const updated = await ProjectManager.updateBook(book.id, { title: ' New ', subtitle: 'Sub' });
    expect(updated).toMatchObject({ id: book.id, title: 'New', subtitle: 'Sub', dirName: book.dirName });
    expect(host.json(INDEX)).toEqual([updated]);
  });

  it('rejects an unknown book and leaves the index alone', async () => {
    await ProjectManager.createBook('Only');
    const before = host.files.get(INDEX);
    await expect(ProjectManager.updateBook('nope', { title: 'T', subtitle: '' })).rejects.toThrow(
      'Book not found in index',
    );
    expect(host.files.get(INDEX)).toBe(before);
  });
});

describe('loadContent', () => {
  const ITEM = 'item-1';
  const file = () => `${folderOf('b1-seeded')}/${ITEM}.json`;

  it.each([
    ['a stored document', '{"type":"doc"}', undefined, { type: 'doc' }],
    ['JSON null', 'null', '"old"', null],
    ['a damaged file with a good backup', '{"type":', '"backup text"', 'backup text'],
    ['a missing file with a backup', undefined, '"from backup"', 'from backup'],
    ['a damaged file and a damaged backup', '{', '{', null],
    ['no file at all', undefined, undefined, null],
  ])('%s', async (_case, main, backup, expected) => {
    seedBook('b1');
    if (main !== undefined) host.files.set(file(), main);
    if (backup !== undefined) host.files.set(`${file()}.backup`, backup);
    await expect(ProjectManager.loadContent('b1', ITEM)).resolves.toEqual(expected);
  });

  it('rejects only for a book the index does not list', async () => {
    await expect(ProjectManager.loadContent('missing', ITEM)).rejects.toThrow('Book not found in index');
  });

  it('reads the index afresh at every call', async () => {
    await expect(ProjectManager.loadContent('b1', ITEM)).rejects.toThrow('Book not found in index');
    seedBook('b1');
    host.files.set(file(), '"now here"');
    await expect(ProjectManager.loadContent('b1', ITEM)).resolves.toBe('now here');
  });

  it('finds the folder of a record without a stored folder name by its title', async () => {
    seedBook('b1', { dirName: undefined, title: 'Old Book!' });
    host.files.set(`data/content/b1-old_book_/${ITEM}.json`, '"legacy"');
    await expect(ProjectManager.loadContent('b1', ITEM)).resolves.toBe('legacy');
  });

  it.each(['../../books', 'a/b', '..'])('does not read outside the book folder for id %j', async (id) => {
    seedBook('b1');
    host.files.set('data/books.json.json', '"secret"');
    await expect(ProjectManager.loadContent('b1', id)).resolves.toBeNull();
    await expect(ProjectManager.saveContent('b1', id, 'x')).rejects.toThrow('Invalid item id');
  });
});

describe('saveContent and outlines', () => {
  it('keeps the previous content as the backup and reads back what was saved last', async () => {
    seedBook('b1');
    host.writeDelay = (_path, data) => (data.includes('first') ? 10 : 0);
    const first = ProjectManager.saveContent('b1', 'i', { text: 'first' });
    const second = ProjectManager.saveContent('b1', 'i', { text: 'second' });
    await Promise.all([first, second]);
    await expect(ProjectManager.loadContent('b1', 'i')).resolves.toEqual({ text: 'second' });
    expect(host.json('data/content/b1-seeded/i.json.backup')).toEqual({ text: 'first' });
  });

  it('saves again after a failed write of the same file', async () => {
    seedBook('b1');
    let failNext = true;
    host.failWrite = () => failNext && !(failNext = false);
    const failed = ProjectManager.saveContent('b1', 'i', 'lost');
    const next = ProjectManager.saveContent('b1', 'i', 'kept');
    await expect(failed).rejects.toMatch(/^disk full/);
    await next;
    await expect(ProjectManager.loadContent('b1', 'i')).resolves.toBe('kept');
  });

  it('falls back to the outline backup and gives null without any outline', async () => {
    seedBook('b1');
    await expect(ProjectManager.loadStructure('b1')).resolves.toBeNull();
    const outline = { front: [], body: [], back: [], research: [] };
    await ProjectManager.saveStructure('b1', outline);
    const page = { id: 'x', type: 'page' as const, title: 'P', content: '' };
    await ProjectManager.saveStructure('b1', { ...outline, back: [page] });
    host.files.set('data/content/b1-seeded/structure.json', '{"front": [');
    await expect(ProjectManager.loadStructure('b1')).resolves.toEqual(outline);
  });

  it.each([
    ['saveContent', () => ProjectManager.saveContent('nope', 'i', 'x')],
    ['saveStructure', () => ProjectManager.saveStructure('nope', createDefaultStructure())],
    ['loadStructure', () => ProjectManager.loadStructure('nope')],
  ])('%s rejects an unknown book', async (_name, call) => {
    await expect(call()).rejects.toThrow('Book not found in index');
  });
});
