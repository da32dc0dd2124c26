import { afterEach, beforeEach, describe, expect, type MockInstance, test, vi } from 'vitest';
import { DEFAULT_EXPORT_SETTINGS, type ExportSettings } from '../export/settings';
import { ProjectManager } from '../storage/ProjectManager';
import type { BookRecord, ProjectStructure, StructureItem, StructureItemType } from '../storage/types';
import { doc, p, parsesAsXhtml, text } from './docBuilders';
import { EpubExporter, type ExportArgs } from './EpubExporter';

const host = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('../ipc/invoke', () => ({ invoke: host.invoke }));

const TARGET = '/home/writer/Books/harbour.epub';

// What the stand-in host and storage answer: the picked path, the host's refusal, and each item's
// stored content by item id (an Error makes that load fail).
interface Stage {
  path: string | null;
  refusal?: string;
  contents: Record<string, unknown>;
}
let stage: Stage;
let loadContent: MockInstance<typeof ProjectManager.loadContent>;
let log: MockInstance<typeof console.log>;
let warn: MockInstance<typeof console.warn>;
let error: MockInstance<typeof console.error>;

beforeEach(() => {
  stage = { path: TARGET, contents: {} };
  host.invoke.mockReset();
  host.invoke.mockImplementation(async (command: string) => {
    if (command === 'plugin:dialog|save') return stage.path;
    if (command === 'export_epub') {
      if (stage.refusal !== undefined) throw stage.refusal;
      return null;
    }
    throw `Command ${command} not found`;
  });
  loadContent = vi.spyOn(ProjectManager, 'loadContent').mockImplementation(async (_bookId, itemId) => {
    const content = stage.contents[itemId];
    if (content instanceof Error) throw content;
    return content ?? null;
  });
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

const BOOK: BookRecord = {
  id: 'book-1',
  title: 'The Harbour & the Hill',
  subtitle: '',
  author: 'A. Writer',
  coverColor: '#b45309',
  lastModified: 0,
  lastEdited: '',
};

// The item id is its title, so a test names contents by title.
function item(type: StructureItemType, title: string, extra: Partial<StructureItem> = {}): StructureItem {
  return { id: title, type, title, content: '', ...extra };
}

function outline(
  front: StructureItem[],
  body: StructureItem[],
  back: StructureItem[] = [],
): ProjectStructure {
  return { front, body, back, research: [] };
}

function withTitlePage(flag: unknown): ExportSettings {
  return {
    ...DEFAULT_EXPORT_SETTINGS,
    frontMatter: { ...DEFAULT_EXPORT_SETTINGS.frontMatter, epubIncludeTitlePage: flag as boolean },
  };
}

function exporter(structure: ProjectStructure, settings = DEFAULT_EXPORT_SETTINGS, book = BOOK) {
  return new EpubExporter(book, structure, settings);
}

function sentArgs(): ExportArgs {
  const call = host.invoke.mock.calls.find(([command]) => command === 'export_epub');
  if (!call) throw new Error('export_epub was not called');
  return (call[1] as { args: ExportArgs }).args;
}

async function exportBook(structure: ProjectStructure, settings = DEFAULT_EXPORT_SETTINGS, book = BOOK) {
  await exporter(structure, settings, book).generate();
  return sentArgs();
}

const config = (fields: Record<string, unknown>) => JSON.stringify(fields);

describe('generate', () => {
  test.each([null, ''])(
    'cancelling the save dialog (%j) loads nothing and calls no host command',
    async (path) => {
      stage.path = path;
      const book = { ...BOOK, title: 'A/B: "C"?' };
      await expect(
        exporter(
          outline([item('copyright', 'Copyright')], [item('chapter', 'One')]),
          undefined,
          book,
        ).generate(),
      ).resolves.toBeUndefined();
      expect(host.invoke.mock.calls).toEqual([
        [
          'plugin:dialog|save',
          {
            options: {
              filters: [{ name: 'EPUB Book', extensions: ['epub'] }],
              defaultPath: 'A/B: "C"?.epub',
            },
          },
        ],
      ]);
      expect(loadContent).not.toHaveBeenCalled();
      expect(log.mock.calls).toEqual([
        ['Starting EPUB generation for:', 'A/B: "C"?'],
        ['User cancelled save dialog.'],
      ]);
    },
  );

  test('the whole book goes to the host in one call, settings untouched', async () => {
    stage.contents = { One: doc(p(text('It began.'))), Notes: '<p>Thanks</p>' };
    const settings = withTitlePage(false);
    const args = await exportBook(
      outline([item('dedication', 'For you')], [item('chapter', 'One')], [item('page', 'Notes')]),
      settings,
    );
    expect(Object.keys(args)).toEqual(['title', 'author', 'structure', 'path', 'settings']);
    expect(args).toEqual({
      title: 'The Harbour & the Hill',
      author: 'A. Writer',
      structure: {
        front: [{ title: 'For you', content: '', suppressHeading: false }],
        body: [{ title: 'One', content: '<p>It began.</p>', suppressHeading: false }],
        back: [{ title: 'Notes', content: '<p>Thanks</p>', suppressHeading: false }],
      },
      path: TARGET,
      settings,
    });
    expect(args.settings).toBe(settings);
    expect(host.invoke.mock.calls.map(([command]) => command)).toEqual(['plugin:dialog|save', 'export_epub']);
    expect(log).toHaveBeenLastCalledWith('EPUB saved successfully to:', TARGET);
  });

  test.each<[string, string | undefined, StructureItem[], Record<string, unknown>, string]>([
    ['the book author', 'A. Writer', [], {}, 'A. Writer'],
    ['an empty book author', '', [], {}, 'Unknown Author'],
    ['a missing book author', undefined, [], {}, 'Unknown Author'],
    [
      'a pen name in JSON text',
      'A. Writer',
      [item('copyright', 'Rights')],
      { Rights: config({ penName: 'J. Pen' }) },
      'J. Pen',
    ],
    [
      'a pen name in a stored object',
      '',
      [item('copyright', 'Rights')],
      { Rights: { penName: 'J. Pen' } },
      'J. Pen',
    ],
    [
      'an empty pen name',
      'A. Writer',
      [item('copyright', 'Rights')],
      { Rights: config({ penName: '' }) },
      'A. Writer',
    ],
    [
      'a pen name that is not text',
      'A. Writer',
      [item('copyright', 'Rights')],
      { Rights: config({ penName: 5 }) },
      'A. Writer',
    ],
    [
      'copyright text that is not JSON',
      '',
      [item('copyright', 'Rights')],
      { Rights: 'All mine {' },
      'Unknown Author',
    ],
    [
      'a copyright JSON value without fields',
      'A. Writer',
      [item('copyright', 'Rights')],
      { Rights: 'null' },
      'A. Writer',
    ],
    [
      'a copyright load that fails',
      'A. Writer',
      [item('copyright', 'Rights')],
      { Rights: new Error('gone') },
      'A. Writer',
    ],
    [
      'a copyright page only by its title',
      'A. Writer',
      [item('page', 'Copyright')],
      { Copyright: config({ penName: 'J. Pen' }) },
      'A. Writer',
    ],
    [
      'only the first copyright item counts',
      'A. Writer',
      [item('copyright', 'First'), item('copyright', 'Second')],
      { First: config({ year: 2026 }), Second: config({ penName: 'J. Pen' }) },
      'A. Writer',
    ],
  ])('author: %s', async (_name, author, front, contents, expected) => {
    stage.contents = contents;
    const args = await exportBook(outline(front, [item('chapter', 'One')]), undefined, { ...BOOK, author });
    expect(args.author).toBe(expected);
  });

  test('a copyright item in the body does not supply the pen name', async () => {
    stage.contents = { Rights: config({ penName: 'J. Pen' }) };
    expect((await exportBook(outline([], [item('copyright', 'Rights')]))).author).toBe('A. Writer');
  });

  describe('title page and the numbering of the contents links', () => {
    const front = [item('copyright', 'Copyright'), item('toc', 'Start Contents')];
    const body = [item('chapter', 'One'), item('part', 'Part Two'), item('chapter', 'Three')];
    const links = (first: number) =>
      '<div class="toc"><h2>Table of Contents</h2><ul>' +
      `<li><a href="chapter_${first}.xhtml">One</a></li>` +
      `<li><a href="chapter_${first + 1}.xhtml">Part Two</a></li>` +
      `<li><a href="chapter_${first + 2}.xhtml">Three</a></li></ul></div>`;

    test.each<[string, ExportSettings, number]>([
      ['off by default', DEFAULT_EXPORT_SETTINGS, 3],
      ['off when false', withTitlePage(false), 3],
      ['off when the text true', withTitlePage('true'), 3],
      ['off when 1', withTitlePage(1), 3],
      ['off without front-matter flags', { ...DEFAULT_EXPORT_SETTINGS, frontMatter: undefined as never }, 3],
      ['on when true', withTitlePage(true), 4],
    ])('%s', async (_name, settings, firstChapter) => {
      stage.contents = { Copyright: config({ penName: 'J. Pen' }) };
      const args = await exportBook(outline(front, body, [item('toc', 'Contents again')]), settings);
      const on = firstChapter === 4;
      expect(args.structure.front.map((page) => page.title)).toEqual([
        ...(on ? ['The Harbour & the Hill'] : []),
        'Copyright',
        'Start Contents',
      ]);
      expect(args.structure.front.at(-1)!.content).toBe(links(firstChapter));
      expect(args.structure.back[0].content).toBe(links(firstChapter));
      if (on) {
        expect(args.structure.front[0]).toEqual({
          title: 'The Harbour & the Hill',
          content: exporter(outline([], [])).renderTitlePage('J. Pen'),
          suppressHeading: true,
        });
      }
    });
  });

  test.each<[string, StructureItem, unknown, string]>([
    ['type copyright', item('copyright', 'Legal'), config({}), 'copyright'],
    [
      'a page titled with "Copyright" in any case',
      item('page', 'My COPYRIGHT notes'),
      config({}),
      'copyright',
    ],
    ['type toc', item('toc', 'Overview'), config({ title: 'Mine', depth: 2 }), 'toc'],
    ['a dedication titled with "contents" inside a word', item('dedication', 'Discontents'), '', 'toc'],
    [
      'a chapter titled with "Copyright"',
      item('chapter', 'The Copyright Thief'),
      doc(p(text('kept'))),
      '<p>kept</p>',
    ],
    ['a part titled with "contents"', item('part', 'Discontents'), doc(p(text('kept'))), '<p>kept</p>'],
    ['any other item', item('chapter', 'Harbour'), doc(p(text('kept'))), '<p>kept</p>'],
  ])('page rule: %s', async (_name, chapter, content, kind) => {
    stage.contents = { [chapter.title]: content };
    const page = (await exportBook(outline([], [chapter]))).structure.body[0];
    if (kind === 'copyright')
      expect(page.content).toMatch(/^<div style="text-align: center; margin-top: 20%;"><h3>Copyright<\/h3>/);
    else if (kind === 'toc') expect(page.content).toMatch(/^<div class="toc">/);
    else expect(page.content).toBe(kind);
  });

  test.each<[string, StructureItem, unknown, string]>([
    ['a never-written page', item('page', 'Blank', { suppressHeading: true }), null, '<div></div>'],
    ['a chapter of blanks', item('chapter', 'Gap', { suppressHeading: true }), ' \n', '<div></div>'],
    ['an empty document', item('chapter', 'Gap', { suppressHeading: true }), doc(), '<div></div>'],
    ['an empty copyright page', item('copyright', 'Rights', { suppressHeading: true }), '', '<div></div>'],
    ['an empty page with its heading', item('page', 'Blank'), null, ''],
    ['a written page', item('page', 'Said', { suppressHeading: true }), doc(p(text('x'))), '<p>x</p>'],
  ])('without its heading, %s still gives a page body', async (_name, page, content, expected) => {
    stage.contents = { [page.title]: content };
    const sent = (await exportBook(outline([], [page]))).structure.body[0];
    expect(sent.content).toBe(expected);
  });

  test.each<[unknown, boolean]>([
    [true, true],
    [false, false],
    ['true', false],
    [undefined, false],
  ])('suppressHeading %j sends %j', async (flag, expected) => {
    const chapter = item('chapter', 'One', { suppressHeading: flag as boolean });
    const args = await exportBook(
      outline([item('copyright', 'Copyright', { suppressHeading: flag as boolean })], [chapter]),
    );
    expect([args.structure.front[0].suppressHeading, args.structure.body[0].suppressHeading]).toEqual([
      expected,
      expected,
    ]);
  });

  test('a failed load gives an empty page and a warning, and the export goes on', async () => {
    stage.contents = {
      One: doc(p(text('fine'))),
      Two: new Error('unreadable'),
      Copyright: new Error('unreadable'),
      Contents: new Error('unreadable'),
    };
    const args = await exportBook(
      outline(
        [item('copyright', 'Copyright')],
        [item('chapter', 'One'), item('chapter', 'Two')],
        [item('toc', 'Contents')],
      ),
    );
    expect(args.structure.front[0].content).toBe('');
    expect(args.structure.body.map((page) => page.content)).toEqual(['<p>fine</p>', '']);
    expect(args.structure.back[0].content).toMatch(/^<div class="toc">.*chapter_2\.xhtml.*chapter_3\.xhtml/);
    expect(warn.mock.calls).toEqual([
      ['Failed to load content for Copyright'],
      ['Failed to load content for Two'],
      ['Failed to load content for Contents'],
    ]);
    expect(log).toHaveBeenLastCalledWith('EPUB saved successfully to:', TARGET);
  });

  test('content nested thousands deep is exported whole', async () => {
    let quote = p(text('At the bottom.'));
    for (let i = 0; i < 5000; i++) quote = { type: 'blockquote', content: [quote] };
    stage.contents = { Deep: doc(quote), After: doc(p(text('After.'))) };
    const args = await exportBook(outline([], [item('chapter', 'Deep'), item('chapter', 'After')]));
    expect(args.structure.body[0].content).toContain('<p>At the bottom.</p>');
    expect(args.structure.body[1].content).toBe('<p>After.</p>');
  });

  describe('parts and their chapters', () => {
    const part = (title: string, ...chapters: string[]) =>
      item('part', title, { chapters: chapters.map((chapter) => item('chapter', chapter)) });
    const link = (number: number, title: string, under = '') =>
      `<li><a href="chapter_${number}.xhtml">${title}</a>${under}</li>`;
    const contents = (...entries: string[]) =>
      `<div class="toc"><h2>Table of Contents</h2><ul>${entries.join('')}</ul></div>`;

    test.each<[string, StructureItem[], ExportSettings, string[], string]>([
      [
        'a part is followed by its chapters, in outline order',
        [item('chapter', 'One'), part('Part Two', 'Arrival', 'Stay'), item('chapter', 'Three')],
        DEFAULT_EXPORT_SETTINGS,
        ['One', 'Part Two', 'Arrival', 'Stay', 'Three'],
        contents(
          link(2, 'One'),
          link(3, 'Part Two', `<ul>${link(4, 'Arrival')}${link(5, 'Stay')}</ul>`),
          link(6, 'Three'),
        ),
      ],
      [
        'a part kept for some of its chapters is followed by those',
        [part('Part One', 'Stay'), part('Part Two')],
        withTitlePage(true),
        ['Part One', 'Stay', 'Part Two'],
        contents(link(3, 'Part One', `<ul>${link(4, 'Stay')}</ul>`), link(5, 'Part Two')),
      ],
      [
        'parts with an empty chapter list, one after another',
        [item('part', 'Part One', { chapters: [] }), part('Part Two', 'Inside')],
        DEFAULT_EXPORT_SETTINGS,
        ['Part One', 'Part Two', 'Inside'],
        contents(link(2, 'Part One'), link(3, 'Part Two', `<ul>${link(4, 'Inside')}</ul>`)),
      ],
    ])('%s', async (_name, body, settings, titles, toc) => {
      stage.contents = Object.fromEntries(titles.map((title) => [title, doc(p(text(`Text of ${title}`)))]));
      const args = await exportBook(outline([item('toc', 'Contents')], body), settings);
      expect(args.structure.body).toEqual(
        titles.map((title) => ({ title, content: `<p>Text of ${title}</p>`, suppressHeading: false })),
      );
      expect(args.structure.front.at(-1)!.content).toBe(toc);
      expect(loadContent.mock.calls.map(([, id]) => id)).toEqual(['Contents', ...titles]);
      // Every link names the page the host numbers for that title.
      const numbered = new Map(titles.map((title, k) => [title, args.structure.front.length + 1 + k]));
      for (const [, number, title] of toc.matchAll(/href="chapter_(\d+)\.xhtml">([^<]*)</g))
        expect(Number(number)).toBe(numbered.get(title));
      expect(parsesAsXhtml(toc)).toBe(true);
    });
  });

  test('the loads of a list run together, the lists one after another, the pages in list order', async () => {
    const pending = new Map<string, (value: unknown) => void>();
    loadContent.mockImplementation(
      (_bookId, itemId) => new Promise((resolve) => pending.set(itemId, resolve)),
    );
    const settle = async (id: string) => {
      pending.get(id)!(doc(p(text(id))));
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    const started = () => [...pending.keys()];
    const done = exporter(
      outline(
        [item('dedication', 'F1'), item('page', 'F2')],
        [item('chapter', 'B1'), item('chapter', 'B2')],
        [item('page', 'K1')],
      ),
    ).generate();

    await vi.waitFor(() => expect(started()).toEqual(['F1', 'F2']));
    await settle('F2');
    expect(started()).toEqual(['F1', 'F2']);
    await settle('F1');
    await vi.waitFor(() => expect(started()).toEqual(['F1', 'F2', 'B1', 'B2']));
    await settle('B2');
    await settle('B1');
    await vi.waitFor(() => expect(started()).toContain('K1'));
    await settle('K1');
    await done;

    const { front, body, back } = sentArgs().structure;
    expect([...front, ...body, ...back].map((page) => page.content)).toEqual([
      '<p>F1</p>',
      '<p>F2</p>',
      '<p>B1</p>',
      '<p>B2</p>',
      '<p>K1</p>',
    ]);
  });

  test.each<[string, () => void, unknown]>([
    [
      'the host refuses',
      () => (stage.refusal = 'invalid args for export_epub: missing field `title`'),
      'invalid args for export_epub: missing field `title`',
    ],
    ['the save dialog fails', () => host.invoke.mockRejectedValueOnce('dialog broke'), 'dialog broke'],
  ])(
    'when %s the failure reaches the caller unchanged and nothing is reported saved',
    async (_name, arrange, failure) => {
      arrange();
      await expect(exporter(outline([], [item('chapter', 'One')])).generate()).rejects.toBe(failure);
      expect(error).toHaveBeenCalledWith('EPUB Generation Error:', failure);
      expect(log.mock.calls.flat()).not.toContain('EPUB saved successfully to:');
    },
  );

  test('titles travel as plain text without characters XML forbids; fragments escape them', async () => {
    const book = { ...BOOK, title: 'Tom & <Jerry>\u0007', author: "O\u0001'Brien" };
    const chapter = item('chapter', 'Fish & "chips"\u0000');
    const args = await exportBook(outline([item('toc', 'Contents')], [chapter]), withTitlePage(true), book);
    expect([args.title, args.author, args.structure.front[0].title, args.structure.body[0].title]).toEqual([
      'Tom & <Jerry>',
      "O'Brien",
      'Tom & <Jerry>',
      'Fish & "chips"',
    ]);
    expect(args.structure.front[0].content).toContain(
      '<h1 style="margin-bottom: 1rem;">Tom &amp; &lt;Jerry&gt;</h1>',
    );
    expect(args.structure.front[0].content).toContain('<p style="font-size: 1.1em;">O&#39;Brien</p>');
    expect(args.structure.front[1].content).toContain(
      '<a href="chapter_3.xhtml">Fish &amp; &quot;chips&quot;</a>',
    );
    for (const page of [...args.structure.front, ...args.structure.body])
      expect(parsesAsXhtml(page.content)).toBe(true);
  });
});

describe('renderTitlePage', () => {
  test('six lines: the title and the author, escaped, centred by class', () => {
    expect(exporter(outline([], [])).renderTitlePage('Ann & "Bo"')).toBe(
      '\n' +
        '            <div class="title-page" style="text-align: center; margin-top: 35%;">\n' +
        '                <h1 style="margin-bottom: 1rem;">The Harbour &amp; the Hill</h1>\n' +
        '                <p style="font-size: 1.1em;">Ann &amp; &quot;Bo&quot;</p>\n' +
        '            </div>\n' +
        '        ',
    );
  });
});

describe('renderCopyright', () => {
  const open =
    '<div style="text-align: center; margin-top: 20%;"><h3>Copyright</h3><p><strong>The Harbour &amp; the Hill</strong></p>';
  const close = '<p style="margin-top: 2em; font-size: 0.8em;">Typeset with Tomeweave</p></div>';
  const fiction =
    "<p>This is a work of fiction. Names, characters, businesses, places, events, locales, and incidents are either the products of the author's imagination or used in a fictitious manner. Any resemblance to actual persons, living or dead, or actual events is purely coincidental.</p>";
  const form = {
    penName: 'J. <Pen>',
    year: 2026,
    edition: 'First Edition',
    publisher: 'Harbour & Co',
    isbn: { epub: '978-1', paperback: '978-2', hardcover: '978-3', pdf: '978-4' },
    rights: {
      allRights: true,
      moralRights: true,
      externalContent: true,
      designations: true,
      additionalClause: true,
      fiction: true,
    },
    additionalClauseContent: 'Never shown',
  };

  test.each<[string, unknown, string, string | undefined]>([
    ['nothing', null, '', 'A. Writer'],
    ['absent content', undefined, '', 'A. Writer'],
    ['an empty text', '', '', 'A. Writer'],
    ['text that is not JSON', '© 2020 Me & co', '<p>© 2020 Me &amp; co</p>', 'A. Writer'],
    ['HTML that is not JSON', '<p>Mine<br></p>', '<p>Mine<br /></p>', 'A. Writer'],
    [
      'HTML that a reader must not run or fetch',
      '<p onclick="steal()">© Me<script>steal()</script> <img src="https://example.com/t.png" alt="logo"></p>',
      '<p>© Me logo</p>',
      'A. Writer',
    ],
    [
      'the whole form',
      JSON.stringify(form),
      open +
        '<p>© 2026 J. &lt;Pen&gt;</p><p>All rights reserved.</p>' +
        fiction +
        '<p>The moral right of the author has been asserted.</p>' +
        '<p>The author and publisher disclaim responsibility for any third-party websites or content referenced in this book.</p>' +
        '<p>Published by Harbour &amp; Co</p><p>EPUB ISBN: 978-1</p><p>Paperback ISBN: 978-2</p>' +
        close,
      'A. Writer',
    ],
    [
      'the form as an object',
      { year: '1999', rights: { allRights: true } },
      `${open}<p>© 1999 A. Writer</p><p>All rights reserved.</p>${close}`,
      'A. Writer',
    ],
    ['a year without pen name or author', config({ year: 2026 }), open + close, ''],
    ['a year without pen name, a missing author', config({ year: 2026 }), open + close, undefined],
    ['a pen name without year', config({ penName: 'J. Pen' }), open + close, 'A. Writer'],
    ['one ISBN text', config({ isbn: '978-0' }), `${open}<p>ISBN: 978-0</p>${close}`, 'A. Writer'],
    [
      'zero and false count as not set',
      config({ year: 0, publisher: false, isbn: { epub: 0 } }),
      open + close,
      'A. Writer',
    ],
    ['rights that are not an object', config({ rights: true }), open + close, 'A. Writer'],
    [
      'rights null',
      config({ rights: null, year: 2026 }),
      `${open}<p>© 2026 A. Writer</p>${close}`,
      'A. Writer',
    ],
    ['JSON that is no object', '[1, 2]', open + close, 'A. Writer'],
    ['a JSON number', '5', open + close, 'A. Writer'],
  ])('%s', (_name, content, expected, author) => {
    const fragment = exporter(outline([], []), undefined, { ...BOOK, author }).renderCopyright(content);
    expect(fragment).toBe(expected);
    expect(parsesAsXhtml(fragment)).toBe(true);
  });
});

describe('renderToc', () => {
  test('a book without chapters gets the heading alone', () => {
    expect(exporter(outline([item('toc', 'Contents')], [])).renderToc(1)).toBe(
      '<div class="toc"><h2>Table of Contents</h2></div>',
    );
  });
});
