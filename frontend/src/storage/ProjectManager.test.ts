import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryHost } from '../test/memoryHost';

let host: MemoryHost;
vi.mock('../ipc/invoke', () => ({
  invoke: (command: string, args: unknown) => host.invoke(command, args),
}));

const { ProjectManager } = await import('./ProjectManager');
const { legacyDirName, newDirName } = await import('./paths');
const { createDefaultStructure } = await import('./defaultOutline');
const { COVER_COLORS } = await import('./libraryIndex');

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

  it.each([
    ['the outline', (path: string) => path.endsWith('structure.json')],
    ['an item file', (path: string) => path.endsWith('.json') && !path.endsWith('structure.json')],
    ['the index', (path: string) => path === INDEX],
  ])('leaves no book and no folder behind when %s cannot be written', async (_what, failing) => {
    const kept = await ProjectManager.createBook('Kept');
    const contentFiles = () => [...host.files.keys()].filter((p) => p.startsWith('data/content/'));
    const [index, files] = [host.files.get(INDEX), contentFiles()];
    host.failWrite = failing;
    await expect(ProjectManager.createBook('Doomed')).rejects.toMatch(/^disk full/);
    expect(host.files.get(INDEX)).toBe(index);
    expect(contentFiles()).toEqual(files);
    expect([...host.dirs].filter((d) => d.startsWith('data/content/'))).toEqual([folderOf(kept.dirName!)]);
    expect(console.error).toHaveBeenCalled();
  });

  it('reads no file that is not there yet', async () => {
    await ProjectManager.createBook('Fresh');
    expect(host.calls.filter((c) => c.command === 'plugin:fs|read_text_file')).toEqual([]);
    await ProjectManager.createBook('Second');
    const reads = host.calls.filter((c) => c.command === 'plugin:fs|read_text_file').map((c) => c.args.path);
    expect(new Set(reads)).toEqual(new Set([INDEX]));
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

describe('files that do not parse', () => {
  const BOOKS = [
    { id: 'b1', title: 'One', dirName: 'b1-one' },
    { id: 'b2', title: 'Two', dirName: 'b2-two' },
    { id: 'b3', title: 'Three', dirName: 'b3-three' },
  ];
  const kept = (path: string) =>
    [...host.files.keys()].filter((p) => p.startsWith(`${path}.damaged-`) && p !== path);

  it('reads a file that starts with a byte-order mark as if it had none', async () => {
    seedBook('b1');
    const folder = folderOf('b1-seeded');
    host.files.set(INDEX, `\uFEFF${host.files.get(INDEX)}`);
    host.files.set(`${folder}/structure.json`, '\uFEFF{"front":[],"body":[],"back":[]}');
    host.files.set(`${folder}/item.json`, '\uFEFF"text"');
    expect((await ProjectManager.listBooks()).map((b) => b.id)).toEqual(['b1']);
    await expect(ProjectManager.loadStructure('b1')).resolves.toEqual({ front: [], body: [], back: [] });
    await expect(ProjectManager.loadContent('b1', 'item')).resolves.toBe('text');
  });

  it.each([
    ['a trailing comma', `${JSON.stringify(BOOKS).slice(0, -1)},]`],
    ['trailing garbage', `${JSON.stringify(BOOKS)}\n}}`],
    ['bytes cut off', JSON.stringify(BOOKS).slice(0, -5)],
  ])('keeps a library index with %s beside it when a new book replaces it', async (_what, damaged) => {
    host.files.set(INDEX, damaged);
    host.dirs.add('data').add('data/content');
    expect(await ProjectManager.listBooks()).toEqual([]);
    const book = await ProjectManager.createBook('New');
    expect(host.json(INDEX)).toEqual([book]);
    const [copy] = kept(INDEX);
    expect(kept(INDEX)).toHaveLength(1);
    expect(host.files.get(copy)).toBe(damaged);
    expect(host.files.has(`${INDEX}.backup`)).toBe(false);

    await ProjectManager.createBook('Later');
    expect(kept(INDEX)).toEqual([copy]);
    expect(host.files.get(copy)).toBe(damaged);
  });

  it.each([
    ['does not parse', '{"front": ['],
    ['is no outline', '{"front": 1}'],
  ])('keeps an outline file that %s, and its good backup, when the outline is written', async (_, bad) => {
    seedBook('b1');
    const path = `${folderOf('b1-seeded')}/structure.json`;
    const good = JSON.stringify({ front: [], body: [], back: [], research: [] });
    host.files.set(path, bad);
    host.files.set(`${path}.backup`, good);
    const outline = await ProjectManager.loadStructure('b1');
    await ProjectManager.saveStructure('b1', { ...outline!, back: [] });
    expect(host.files.get(`${path}.backup`)).toBe(good);
    expect(kept(path).map((p) => host.files.get(p))).toEqual([bad]);
  });

  it('keeps a damaged item file, and a damaged backup, before writes replace them', async () => {
    seedBook('b1');
    const path = `${folderOf('b1-seeded')}/item.json`;
    host.files.set(path, '{"type":"doc","content":[');
    host.files.set(`${path}.backup`, '"half');
    await ProjectManager.saveContent('b1', 'item', 'first');
    expect(kept(path).map((p) => host.files.get(p))).toEqual(['{"type":"doc","content":[']);
    await ProjectManager.saveContent('b1', 'item', 'second');
    expect(kept(`${path}.backup`).map((p) => host.files.get(p))).toEqual(['"half']);
    expect([host.json(path), host.json(`${path}.backup`)]).toEqual(['second', 'first']);
  });

  it('writes nothing when the damaged file cannot be kept', async () => {
    seedBook('b1');
    const path = `${folderOf('b1-seeded')}/item.json`;
    host.files.set(path, '{"lost": ');
    host.failWrite = (p) => p.includes('.damaged-');
    await expect(ProjectManager.saveContent('b1', 'item', 'x')).rejects.toMatch(/^disk full/);
    expect(host.files.get(path)).toBe('{"lost": ');
  });
});

describe('a damaged item file while its writes fail', () => {
  const path = () => `${folderOf('b1-seeded')}/item.json`;
  const copies = (of: string) => [...host.files.keys()].filter((p) => p.startsWith(`${of}.damaged-`));
  const good = JSON.stringify({ type: 'doc', content: [] });

  it.each([
    ['the file', '{"type":"doc","content":[', undefined, (p: string) => p],
    ['its backup', good, '"half', (p: string) => `${p}.backup`],
  ])('keeps one copy of %s however often the write is tried', async (_, main, backup, damaged) => {
    seedBook('b1');
    host.files.set(path(), main);
    if (backup) host.files.set(`${path()}.backup`, backup);
    const bytes = host.files.get(damaged(path()))!;
    host.failWrite = (p) => !p.includes('.damaged-');
    for (let attempt = 0; attempt < 4; attempt++) {
      await expect(ProjectManager.saveContent('b1', 'item', `try ${attempt}`)).rejects.toMatch(/^disk full/);
    }
    host.failWrite = () => false;
    await ProjectManager.saveContent('b1', 'item', 'landed');
    expect(copies(damaged(path())).map((copy) => host.files.get(copy))).toEqual([bytes]);
    expect(host.json(path())).toBe('landed');
  });

  it('keeps a file damaged anew beside the copy of its earlier damage', async () => {
    seedBook('b1');
    host.failWrite = (p) => !p.includes('.damaged-');
    for (const damage of ['{"first": ', '{"second": ']) {
      host.files.set(path(), damage);
      await expect(ProjectManager.saveContent('b1', 'item', 'x')).rejects.toMatch(/^disk full/);
    }
    expect(copies(path()).map((copy) => host.files.get(copy)).sort()).toEqual(['{"first": ', '{"second": ']);
  });
});

describe('an item file as the editor opens it', () => {
  const path = () => `${folderOf('b1-seeded')}/item.json`;
  const copies = () => [...host.files.keys()].filter((p) => p.startsWith(`${path()}.damaged-`));

  it.each([
    ['a file as stored', '\uFEFF{"n": 1.10}', undefined, { n: 1.1 }, '\uFEFF{"n": 1.10}', false, false],
    ['a damaged file with a backup', '{"n": ', '"before"', 'before', '"before"', true, true],
    ['a damaged file alone', '{"n": ', undefined, null, null, false, true],
    ['no file', undefined, undefined, null, null, false, false],
  ])('gives %s with the text it was read from', async (_, main, backup, value, text, fromBackup, kept) => {
    seedBook('b1');
    if (main !== undefined) host.files.set(path(), main);
    if (backup !== undefined) host.files.set(`${path()}.backup`, backup);
    const opened = await ProjectManager.openContent('b1', 'item');
    expect(opened).toMatchObject({ value, text, fromBackup });
    expect(copies().map((copy) => host.files.get(copy))).toEqual(kept ? [main] : []);
    const [copy] = copies();
    expect(opened.damaged).toEqual(kept ? { copy: copy.slice(copy.lastIndexOf('/') + 1) } : null);
  });

  it('tells why a damaged file could not be kept, and changes nothing', async () => {
    seedBook('b1');
    host.files.set(path(), '{"n": ');
    host.failWrite = (p) => p.includes('.damaged-');
    const before = new Map(host.files);
    const opened = await ProjectManager.openContent('b1', 'item');
    expect(opened.damaged).toEqual({ notKept: expect.stringMatching(/^disk full/) });
    expect(host.files).toEqual(before);
  });
});

describe('a kept copy of an item', () => {
  const folder = () => folderOf('b1-seeded');

  it('holds the text as given, and one text kept again gives the same copy', async () => {
    seedBook('b1');
    const stored = '{"ref":12345678901234567890,"ratio":1.10}';
    const name = await ProjectManager.keepContentCopy('b1', 'item', stored);
    expect(name).toMatch(/^item\.json\.kept-/);
    expect(host.files.get(`${folder()}/${name}`)).toBe(stored);
    await expect(ProjectManager.keepContentCopy('b1', 'item', stored)).resolves.toBe(name);
  });

  it('leaves a file of the same name that holds another text alone', async () => {
    seedBook('b1');
    const name = await ProjectManager.keepContentCopy('b1', 'item', '"this page"');
    host.files.set(`${folder()}/${name}`, '"another page"');
    const copy = await ProjectManager.keepContentCopy('b1', 'item', '"this page"');
    expect(copy).not.toBe(name);
    expect([host.files.get(`${folder()}/${name}`), host.files.get(`${folder()}/${copy}`)]).toEqual([
      '"another page"',
      '"this page"',
    ]);
  });
});

describe('values nested deeper than the JSON writer follows', () => {
  const DEPTH = 20000;
  const deepText = '{"a":'.repeat(DEPTH) + '1' + '}'.repeat(DEPTH);

  it('leaves every library write working', async () => {
    host.files.set(INDEX, `[{"id":"deep","title":"Deep","dirName":"deep","extra":${deepText}}]`);
    host.dirs.add('data').add('data/content').add('data/content/deep');
    const book = await ProjectManager.createBook('New');
    await ProjectManager.updateBook('deep', { title: 'Renamed', subtitle: '' });
    expect((await ProjectManager.listBooks()).map((b) => b.title)).toEqual(['Renamed', 'New']);
    const text = host.files.get(INDEX)!;
    expect(text).toContain(book.id);
    expect(text.replace(/\s/g, '')).toContain(`"extra":${deepText}`);
  });

  it('leaves every outline write working', async () => {
    seedBook('b1');
    const path = `${folderOf('b1-seeded')}/structure.json`;
    host.files.set(path, `{"front":[],"body":[],"back":[],"research":${deepText}}`);
    const outline = await ProjectManager.loadStructure('b1');
    const page = { id: 'p', type: 'page' as const, title: 'P', content: '' };
    await ProjectManager.saveStructure('b1', { ...outline!, back: [page] });
    expect((await ProjectManager.loadStructure('b1'))!.back).toEqual([page]);
    expect(host.files.get(path)).toContain('"research": {\n    "a": {\n      "a": {');
  });
});

describe('a damaged library index', () => {
  const GOOD = { id: 'good', title: 'Good', subtitle: 'Sub', author: 'Me', coverColor: '#123456' };

  function storeIndex(entries: unknown[]) {
    host.files.set(INDEX, JSON.stringify(entries, null, 2));
    host.dirs.add('data').add('data/content');
  }

  function writes() {
    return host.calls.filter((c) => c.command === 'plugin:fs|write_text_file');
  }

  it.each([
    ['title', { oops: 1 }, 'Untitled Book'],
    ['title', '  ', 'Untitled Book'],
    ['title', undefined, 'Untitled Book'],
    ['subtitle', 7, ''],
    ['author', null, undefined],
    ['author', ['A', 'B'], undefined],
    ['lastModified', '2024-01-01', 0],
    ['lastModified', null, 0],
    ['lastEdited', 5, ''],
    ['dirName', { name: 'x' }, 'good-good'],
    ['dirName', '', 'good-good'],
  ])('shows a record whose %s is %j with %j and leaves the file alone', async (member, value, shown) => {
    storeIndex([{ ...GOOD, lastModified: 3, lastEdited: 'then', dirName: 'good-dir', [member]: value }]);
    const stored = host.files.get(INDEX);
    const [book] = await ProjectManager.listBooks();
    expect(book).toMatchObject({ ...GOOD, [member]: shown });
    expect(host.files.get(INDEX)).toBe(stored);
    expect(writes()).toEqual([]);
  });

  it.each([{ red: 1 }, 0, '', null])('gives a record with the cover colour %j one of its own', async (c) => {
    storeIndex([{ ...GOOD, coverColor: c }]);
    const first = (await ProjectManager.listBooks())[0].coverColor;
    expect(COVER_COLORS).toContain(first);
    expect((await ProjectManager.listBooks())[0].coverColor).toBe(first);
  });

  it.each([
    ['a number', 42],
    ['null', null],
    ['a text', 'book'],
    ['a list', [GOOD]],
    ['a record without an id', { title: 'Lost' }],
    ['a record with a number for its id', { id: 7, title: 'Seven' }],
  ])('leaves out an entry that is %s, with a warning', async (_what, entry) => {
    storeIndex([entry, GOOD]);
    expect((await ProjectManager.listBooks()).map((b) => b.id)).toEqual(['good']);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('not a book'), entry);
  });

  it('shows the first of two records with one id, with a warning, and edits that one', async () => {
    const second = { ...GOOD, title: 'Second' };
    storeIndex([GOOD, { id: 'other', title: 'Other' }, second]);
    expect((await ProjectManager.listBooks()).map((b) => b.title)).toEqual(['Good', 'Other']);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('book good more than once'));

    await ProjectManager.updateBook('good', { title: 'Renamed', subtitle: '' });
    const [edited, other, untouched] = host.json(INDEX) as Record<string, unknown>[];
    expect(edited.title).toBe('Renamed');
    expect(other).toEqual({ id: 'other', title: 'Other' });
    expect(untouched).toEqual(second);
  });

  it('keeps every member and entry it does not change, in their order, when a book is edited', async () => {
    const damaged = {
      dirName: 'd1',
      id: 'd1',
      author: ['not', 'a', 'name'],
      title: { oops: 1 },
      extra: { kept: true },
      subtitle: 5,
      coverColor: 9,
      lastModified: 'soon',
    };
    storeIndex(['junk', damaged, { title: 'no id' }, GOOD]);
    const updated = await ProjectManager.updateBook('d1', { title: 'Fixed', subtitle: 'Now' });
    expect(updated).toMatchObject({ id: 'd1', title: 'Fixed', subtitle: 'Now', author: undefined });

    const [junk, edited, noId, good] = host.json(INDEX) as Record<string, unknown>[];
    expect([junk, noId, good]).toEqual(['junk', { title: 'no id' }, GOOD]);
    expect(Object.keys(edited)).toEqual([...Object.keys(damaged), 'lastEdited']);
    expect(edited).toEqual({
      ...damaged,
      title: 'Fixed',
      subtitle: 'Now',
      lastModified: updated.lastModified,
      lastEdited: updated.lastEdited,
    });
  });

  it('keeps the entries it cannot show when a book is created', async () => {
    const entries = [{ id: 'x', title: 3 }, null, { name: 'no id' }];
    storeIndex(entries);
    const book = await ProjectManager.createBook('New');
    expect(host.json(INDEX)).toEqual([...entries, book]);
  });
});

describe("a record's author", () => {
  it.each([
    ['missing', {}, null],
    ['null', { author: null }, null],
    ['empty', { author: '' }, null],
    ['a name', { author: 'Ann Lee' }, '<p>© 2026 Ann Lee</p>'],
  ])('reaches the copyright page as stored when it is %s', async (_what, author, line) => {
    const { EpubExporter } = await import('../epub/EpubExporter');
    const { DEFAULT_EXPORT_SETTINGS } = await import('../export/settings');
    host.files.set(INDEX, JSON.stringify([{ id: 'b1', title: 'Voyage', ...author }]));
    const [book] = await ProjectManager.listBooks();
    const exporter = new EpubExporter(book, createDefaultStructure(), DEFAULT_EXPORT_SETTINGS);
    const page = exporter.renderCopyright('{"year":2026}');
    if (line) expect(page).toContain(line);
    else expect(page).not.toContain('©');
    expect(page).not.toContain('Unknown Author');
  });
});

describe('updateBook', () => {
  it('changes title and subtitle but keeps the folder', async () => {
    const book = await ProjectManager.createBook('Old');
    const updated = await ProjectManager.updateBook(book.id, { title: ' New ', subtitle: 'Sub' });
    expect(updated).toMatchObject({ id: book.id, title: 'New', subtitle: 'Sub', dirName: book.dirName });
    expect(host.json(INDEX)).toEqual([updated]);
  });

  it('fixes the folder of a record without one before its title changes, in member order', async () => {
    const record = { title: 'Old Name', id: 'b1', subtitle: '', lastModified: 1 };
    host.files.set(INDEX, JSON.stringify([record]));
    host.files.set(`data/content/b1-old_name/item.json`, '"chapter text"');
    host.dirs.add('data').add('data/content').add('data/content/b1-old_name');

    await ProjectManager.updateBook('b1', { title: 'New Name', subtitle: '' });
    const [stored] = host.json(INDEX) as Record<string, unknown>[];
    expect(Object.keys(stored)).toEqual(['title', 'id', 'subtitle', 'lastModified', 'lastEdited', 'dirName']);
    expect(stored).toMatchObject({ title: 'New Name', dirName: 'b1-old_name' });
    await expect(ProjectManager.loadContent('b1', 'item')).resolves.toBe('chapter text');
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

  it('reads the index once for loads asked together, and gives each load a value of its own', async () => {
    seedBook('b1');
    host.files.set(file(), '{"type":"doc"}');
    const loads = await Promise.all([1, 2, 3].map(() => ProjectManager.loadContent('b1', ITEM)));
    const reads = host.calls.filter((c) => c.command === 'plugin:fs|read_text_file').map((c) => c.args.path);
    expect(reads).toEqual([INDEX, file()]);
    expect(loads).toEqual([{ type: 'doc' }, { type: 'doc' }, { type: 'doc' }]);
    expect(new Set(loads).size).toBe(3);
  });

  it('finds the folder of a record without a stored folder name by its title', async () => {
    seedBook('b1', { dirName: undefined, title: 'Old Book!' });
    host.files.set(`data/content/b1-old_book_/${ITEM}.json`, '"legacy"');
    await expect(ProjectManager.loadContent('b1', ITEM)).resolves.toBe('legacy');
  });

  it.each([
    '',
    '.',
    'structure',
    'Structure',
    'books',
    'a/b',
    'a\\b',
    '..',
    '../../books',
    'x..y',
    'tab\there',
    'nul\u0000',
    'line\nbreak',
    'del\u007f',
  ])('neither reads nor writes any file for item id %j', async (id) => {
    seedBook('b1');
    host.files.set(`${folderOf('b1-seeded')}/structure.json`, '{"front":[],"body":[],"back":[]}');
    host.files.set('data/books.json.json', '"secret"');
    const before = new Map(host.files);
    expect(ProjectManager.hasContentFile(id)).toBe(false);
    await expect(ProjectManager.loadContent('b1', id)).resolves.toBeNull();
    await expect(ProjectManager.saveContent('b1', id, 'x')).rejects.toThrow('Invalid item id');
    const reads = host.calls.filter((c) => c.command === 'plugin:fs|read_text_file').map((c) => c.args.path);
    expect(new Set(reads)).toEqual(new Set([INDEX]));
    expect(host.files).toEqual(before);
  });

  it.each(['c0ffee00-0000-4000-8000-000000000000', 'chapter-1', 'structure-2', 'my.books', '.notes'])(
    'reads and writes the file of item id %j',
    async (id) => {
      seedBook('b1');
      expect(ProjectManager.hasContentFile(id)).toBe(true);
      await ProjectManager.saveContent('b1', id, 'text');
      expect(host.json(`${folderOf('b1-seeded')}/${id}.json`)).toBe('text');
      await expect(ProjectManager.loadContent('b1', id)).resolves.toBe('text');
    },
  );

  const notFolders = ['.', 'structure', 'books', 'a/b', '..', 'x\ty'];
  it.each(notFolders)('touches no folder for dirName %j', async (name) => {
    host.files.set(INDEX, JSON.stringify([{ id: 'b1', title: 'T', dirName: name }]));
    host.dirs.add('data').add('data/content');
    const before = new Map(host.files);
    expect((await ProjectManager.listBooks()).map((b) => b.id)).toEqual(['b1']);
    const refused = 'Invalid book folder';
    await expect(ProjectManager.loadStructure('b1')).rejects.toThrow(refused);
    await expect(ProjectManager.saveStructure('b1', createDefaultStructure())).rejects.toThrow(refused);
    await expect(ProjectManager.saveContent('b1', 'i', 'x')).rejects.toThrow(refused);
    expect(host.files).toEqual(before);
    expect([...host.dirs].filter((d) => d.startsWith('data/content/'))).toEqual([]);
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
