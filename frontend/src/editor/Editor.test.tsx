import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { Editor as TiptapEditor } from '@tiptap/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryHost } from '../test/memoryHost';
import type { BookRecord } from '../storage/types';

let host: MemoryHost;
vi.mock('../ipc/invoke', () => ({
  invoke: (command: string, args: unknown) => host.invoke(command, args),
}));

const { default: Editor } = await import('./Editor');
const { ModalProvider } = await import('../modal/ModalProvider');
const { ProjectManager } = await import('../storage/ProjectManager');
const { OUTLINE_UNREADABLE } = await import('./useOutline');

// Typing through the rich-text editor and the dialogs is slow in jsdom on a busy machine.
vi.setConfig({ testTimeout: 30000 });

let book: BookRecord;
const folder = () => `data/content/${book.dirName}`;
const outlinePath = () => `${folder()}/structure.json`;
const writes = () =>
  host.calls.filter((c) => c.command === 'plugin:fs|write_text_file').map((c) => c.args.path as string);

beforeEach(async () => {
  host = new MemoryHost();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  book = await ProjectManager.createBook('Voyage');
  host.calls.length = 0;
});

afterEach(() => {
  vi.useRealTimers();
});

function renderEditor(onBack = () => {}) {
  return render(
    <ModalProvider>
      <Editor book={book} onBack={onBack} theme="dark" setTheme={() => {}} />
    </ModalProvider>,
  );
}

const sidebar = () => screen.getByRole('complementary', { name: 'Manuscript' });
const openItem = async (title: string) =>
  userEvent.click(await within(sidebar()).findByRole('button', { name: title }));

interface Outline {
  front: { id: string; title: string }[];
  body: { id: string; title: string }[];
}
const outline = () => host.json(outlinePath()) as Outline;
const itemPath = (id: string) => `${folder()}/${id}.json`;

/** The open page's text box and the editor behind it, which takes text as a writer's typing does. */
async function manuscript() {
  const textbox = await screen.findByRole('textbox', { name: 'Manuscript text' });
  return { textbox, editor: (textbox as unknown as { editor: TiptapEditor }).editor };
}

// At the start of the first block, as typing there would.
function typeText(editor: TiptapEditor, text: string) {
  act(() => {
    editor.commands.insertContentAt(1, text);
  });
}

// The outline of the book with a second chapter after the first.
function withSecondChapter(): Outline['body'] {
  const stored = outline();
  stored.body.push({ id: crypto.randomUUID(), type: 'chapter', title: 'Chapter 2', content: '' } as never);
  host.files.set(outlinePath(), JSON.stringify(stored));
  return stored.body;
}

describe('loading the outline', () => {
  it('replaces a missing outline by the default one, saves it and opens its first chapter', async () => {
    host.files.delete(outlinePath());
    host.files.delete(`${outlinePath()}.backup`);
    renderEditor();
    const chapter = await within(sidebar()).findByRole('button', { name: 'Chapter 1' });
    await vi.waitFor(() => expect(chapter).toHaveAttribute('aria-current', 'page'));
    await vi.waitFor(() => expect(writes()).toContain(outlinePath()));
    const saved = host.json(outlinePath()) as { front: { title: string }[] };
    expect(saved.front.map((i) => i.title)).toEqual(['Copyright', 'Start Contents']);
  });

  it.each([
    ['damaged, without a backup', (path: string) => host.files.set(path, '{"front": [')],
    [
      'damaged, with a damaged backup',
      (path: string) => {
        host.files.set(path, 'null');
        host.files.set(`${path}.backup`, '[1, 2');
      },
    ],
    [
      'only a damaged backup left',
      (path: string) => {
        host.files.delete(path);
        host.files.set(`${path}.backup`, '{}');
      },
    ],
  ])('leaves an outline that cannot be read (%s) as it is, with a message', async (_, damage) => {
    damage(outlinePath());
    const before = new Map(host.files);
    renderEditor();
    const dialog = await screen.findByRole('dialog', { name: 'Error' });
    expect(dialog).toHaveTextContent(OUTLINE_UNREADABLE);
    await userEvent.click(within(dialog).getByRole('button', { name: 'OK' }));
    expect(within(sidebar()).getByRole('button', { name: 'Add to Body' })).toBeDisabled();
    expect(screen.getByText('The outline of this book could not be read.')).toBeInTheDocument();
    expect(writes()).toEqual([]);
    expect(host.files).toEqual(before);
  });

  it('shows damaged items with defaults; a change writes back every member it did not touch', async () => {
    const stored = {
      front: [],
      body: [
        { id: 'c1', type: 'chapter', title: ['not', 'text'], content: '', wordTarget: 900 },
        { title: 'Lost its id' },
      ],
      back: [],
      research: 'kept as it was',
    };
    host.files.set(outlinePath(), JSON.stringify(stored));
    renderEditor();
    await within(sidebar()).findByRole('button', { name: 'Untitled' });
    expect(within(sidebar()).queryByText('Lost its id')).toBeNull();
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('has no id'), { title: 'Lost its id' });
    expect(writes()).toEqual([]);

    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Rename Untitled' }));
    const field = await screen.findByRole('textbox', { name: 'Enter a new title:' });
    expect(field).toHaveValue('Untitled');
    await userEvent.clear(field);
    await userEvent.type(field, 'Dawn{Enter}');
    await within(sidebar()).findByRole('button', { name: 'Dawn' });
    await vi.waitFor(() => expect(writes()).toContain(outlinePath()));
    expect(host.json(outlinePath())).toEqual({
      ...stored,
      body: [{ ...stored.body[0], title: 'Dawn' }, stored.body[1]],
    });
  });
});

describe('item content', () => {
  const firstChapterPath = () => {
    const structure = host.json(outlinePath()) as { body: { id: string }[] };
    return `${folder()}/${structure.body[0].id}.json`;
  };
  const doc = {
    type: 'doc',
    content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Kept as text' }] }],
  };

  it.each([
    ['a document', JSON.stringify(doc), 'Kept as text'],
    ['a document kept as JSON text', JSON.stringify(` ${JSON.stringify(doc)}`), 'Kept as text'],
    ['HTML', JSON.stringify('<p>Imported <em>prose</em></p>'), 'Imported prose'],
    ['text that opens with a bracket', JSON.stringify('[aside] a remark'), '[aside] a remark'],
    ['a document without blocks', JSON.stringify({ type: 'doc', content: [] }), ''],
  ])('opens %s', async (_, text, shown) => {
    host.files.set(firstChapterPath(), text);
    renderEditor();
    expect(await screen.findByRole('textbox', { name: 'Manuscript text' })).toHaveTextContent(shown);
  });

});

describe('saving', () => {
  it('shows "Not saved" in the header from a failed save until one succeeds', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let failing = true;
    host.failWrite = (path) => failing && !path.endsWith('structure.json');
    renderEditor();
    await userEvent.click(await within(sidebar()).findByRole('button', { name: 'Copyright' }));
    const penName = await screen.findByLabelText('Pen name');
    await userEvent.type(penName, 'A');
    expect(await screen.findByRole('status')).toHaveTextContent('Not saved');
    failing = false;
    await userEvent.type(penName, 'n');
    await vi.waitFor(() => expect(screen.queryByRole('status')).toBeNull());
    await vi.waitFor(() => {
      const copyright = (host.json(outlinePath()) as { front: { id: string; content: string }[] }).front[0];
      expect(JSON.parse(copyright.content)).toMatchObject({ penName: 'An' });
      expect(host.json(`${folder()}/${copyright.id}.json`)).toBe(copyright.content);
    });
  });
});

describe('leaving a page', () => {
  it('writes the page being left at once, not after the typing pause', async () => {
    const [first] = withSecondChapter();
    renderEditor();
    const { editor } = await manuscript();
    // The clock stands still: no write after the typing pause can land, only one made at once.
    vi.useFakeTimers();
    typeText(editor, 'Left behind.');
    fireEvent.click(within(sidebar()).getByRole('button', { name: 'Chapter 2' }));
    for (let i = 0; i < 100 && !host.files.get(itemPath(first.id))?.includes('Left behind.'); i++) {
      await act(() => vi.advanceTimersByTimeAsync(0));
    }
    expect(JSON.stringify(host.json(itemPath(first.id)))).toContain('Left behind.');
  });
});

describe('a full disk', () => {
  it('keeps every unsaved change, on leaving the page or the screen, until it can be written', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const [first] = withSecondChapter();
    const before = new Map(host.files);
    let full = true;
    host.failWrite = () => full;
    const onBack = vi.fn();
    const view = renderEditor(onBack);
    typeText((await manuscript()).editor, 'Typed on a full disk.');
    expect(await screen.findByRole('status')).toHaveTextContent('Not saved');

    await openItem('Chapter 2');
    await openItem('Chapter 1');
    expect((await manuscript()).textbox).toHaveTextContent('Typed on a full disk.');
    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Add to Body' }));
    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Chapter' }));
    await within(sidebar()).findByRole('button', { name: 'Chapter 3' });
    await userEvent.click(screen.getByRole('button', { name: 'Back to Library' }));
    await vi.waitFor(() => expect(onBack).toHaveBeenCalled());
    view.unmount();
    expect(host.files).toEqual(before);

    renderEditor();
    await within(sidebar()).findByRole('button', { name: 'Chapter 3' });
    expect(await screen.findByRole('status')).toHaveTextContent('Not saved');
    await openItem('Chapter 1');
    expect((await manuscript()).textbox).toHaveTextContent('Typed on a full disk.');

    // Once there is room, the next keystroke takes everything waiting to the disk.
    full = false;
    typeText((await manuscript()).editor, ' More.');
    await vi.waitFor(() => expect(screen.queryByRole('status')).toBeNull(), { timeout: 5000 });
    expect(outline().body.map((item) => item.title)).toEqual(['Chapter 1', 'Chapter 2', 'Chapter 3']);
    expect(JSON.stringify(host.json(itemPath(first.id)))).toContain('Typed on a full disk.');
  });

  it('reopens a page with its text while the write of it is under way, and that write then fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const [first] = withSecondChapter();
    renderEditor();
    typeText((await manuscript()).editor, 'Still on its way.');
    // Leaving the page writes it: the write takes a second, then finds the disk full.
    host.writeDelay = (path) => (path === itemPath(first.id) ? 1000 : 0);
    host.failWrite = (path) => path === itemPath(first.id);
    await openItem('Chapter 2');
    await openItem('Chapter 1');
    expect((await manuscript()).textbox).toHaveTextContent('Still on its way.');
    expect(screen.getByRole('status')).toHaveTextContent('Not saved');
  });

  it('shows the mark when only the outline could not be written', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    host.failWrite = (path) => path.endsWith('structure.json');
    renderEditor();
    await userEvent.click(await within(sidebar()).findByRole('button', { name: 'Add to Front Matter' }));
    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Page' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Not saved');
  });
});

describe('item ids that cannot name a file', () => {
  it.each([
    ['chapter', 'structure'],
    ['chapter', 'books'],
    ['page', 'a/b'],
    ['copyright', '..'],
  ])('shows a %s with id %j but reads and writes no file for it', async (type, id) => {
    const stored = outline();
    stored.body.push({ id, type, title: 'Odd one', content: '' } as never);
    host.files.set(outlinePath(), JSON.stringify(stored));
    const before = new Map(host.files);
    renderEditor();
    await openItem('Odd one');
    const refusal = `its id ${JSON.stringify(id)} cannot name a file of its own.`;
    expect(await screen.findByText(`This page could not be opened: ${refusal}`)).toBeInTheDocument();
    expect(screen.queryByRole('textbox', { name: 'Manuscript text' })).toBeNull();
    const opened = ['data/books.json', outlinePath(), itemPath(stored.body[0].id)];
    const touched = host.calls
      .filter((c) => c.command === 'plugin:fs|read_text_file' || c.command === 'plugin:fs|write_text_file')
      .map((c) => c.args.path as string);
    expect(touched.filter((path) => !opened.includes(path))).toEqual([]);
    expect(host.files).toEqual(before);
  });

  it('gives an item added beside them a fresh UUID', async () => {
    const stored = outline();
    stored.body.push({ id: 'structure', type: 'chapter', title: 'Odd one', content: '' } as never);
    host.files.set(outlinePath(), JSON.stringify(stored));
    renderEditor();
    await userEvent.click(await within(sidebar()).findByRole('button', { name: 'Add to Body' }));
    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Chapter' }));
    await vi.waitFor(() => expect(outline().body).toHaveLength(3));
    const ids = [...outline().front, ...outline().body].map((item) => item.id);
    expect(ids[ids.length - 1]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });
});

describe('a page the editor cannot show as stored', () => {
  const text = (value: string, marks?: unknown[]) => ({ type: 'text', text: value, ...(marks && { marks }) });
  const paragraph = (...content: unknown[]) => ({ type: 'paragraph', content });
  const docText = (...content: unknown[]) => JSON.stringify({ type: 'doc', content });
  const DEPTH = 5000;
  const deepQuotes =
    `{"type":"doc","content":[${JSON.stringify(paragraph(text('Above')))},` +
    '{"type":"blockquote","content":['.repeat(DEPTH) +
    JSON.stringify(paragraph(text('Deep down'))) +
    ']}'.repeat(DEPTH) +
    ']}';
  const codeBlock = { type: 'codeBlock', attrs: { language: 'js' }, content: [text('let sea = 1;\n')] };
  const UNREADABLE = 'text stored in a form it cannot read';

  const cases: [string, string, string, string | null][] = [
    ['a code block', docText(paragraph(text('Before')), codeBlock), 'let sea = 1;', null],
    [
      'a highlight mark',
      docText(paragraph(text('marked', [{ type: 'highlight', attrs: { color: '#ff0' } }, { type: 'bold' }]))),
      'marked',
      '"highlight" formatting',
    ],
    ['an empty text node', docText(paragraph(text(''), text('Still here'))), 'Still here', null],
    ['5,000 nested quotes', deepQuotes, 'Deep down', 'text nested more than 64 levels deep (shown flat)'],
    [
      'numbers no double holds exactly, in formatting it has no mark for',
      '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Marked","marks":' +
        '[{"type":"highlight","attrs":{"ref":12345678901234567890,"ratio":1.10}}]}]}]}',
      'Marked',
      '"highlight" formatting',
    ],
    [
      'HTML with markup it has no node or mark for',
      JSON.stringify('<p>H<sub>2</sub>O</p><dl><dt>TERM</dt><dd>MEANING</dd></dl>'),
      'MEANING',
      '"sub" elements; "dl" elements; "dt" elements; "dd" elements',
    ],
    [
      'a paragraph right in a list',
      docText({ type: 'bulletList', content: [paragraph(text('Listed'))] }),
      'Listed',
      '"paragraph" elements where they cannot stand',
    ],
    // Stored values that are no document at all.
    ['a number', '42', '', UNREADABLE],
    ['a record of another kind', '{"penName":"A"}', '', UNREADABLE],
    ['JSON text of another record', '"{\\"depth\\":2}"', '', UNREADABLE],
    ['a list of nodes', JSON.stringify([paragraph(text('Listed'))]), 'Listed', UNREADABLE],
    [
      'a document whose content is no list',
      JSON.stringify({ type: 'doc', content: paragraph(text('Lone')) }),
      'Lone',
      UNREADABLE,
    ],
  ];

  const keptCopies = (path: string) => [...host.files.keys()].filter((p) => p.startsWith(`${path}.kept-`));
  const chapterPath = () => itemPath(outline().body[0].id);

  it.each(cases)('opens %s with its text, losing nothing it cannot show', async (_, stored, shown, lost) => {
    const path = chapterPath();
    host.files.set(path, stored);
    renderEditor();
    const { textbox, editor } = await manuscript();
    expect(textbox).toHaveTextContent(shown);
    const copies = () => keptCopies(path);
    if (lost) {
      const dialog = await screen.findByRole('dialog', { name: 'Page opened in part' });
      const [copy] = copies();
      expect(dialog).toHaveTextContent(lost);
      expect(dialog).toHaveTextContent(`in the file "${copy.slice(copy.lastIndexOf('/') + 1)}"`);
      expect(host.files.get(copy)).toBe(stored);
      await userEvent.click(within(dialog).getByRole('button', { name: 'OK' }));
    } else {
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(copies()).toEqual([]);
    }
    expect(host.files.get(path)).toBe(stored);

    for (const more of [' One.', ' Two.']) {
      typeText(editor, more);
      await vi.waitFor(() => expect(host.files.get(path)).toContain(more), { timeout: 5000 });
    }
    const saved = host.files.get(path)!;
    expect(saved).toContain(shown.split('\n')[0]);
    if (stored.includes('codeBlock')) {
      expect((host.json(path) as { content: unknown[] }).content[1]).toEqual(codeBlock);
    }
    expect(copies().map((copy) => host.files.get(copy))).toEqual(lost ? [stored] : []);
  });

  it('keeps one copy however often the page opens', async () => {
    const path = chapterPath();
    host.files.set(path, cases[1][1]);
    for (let i = 0; i < 2; i++) {
      const view = renderEditor();
      const dialog = await screen.findByRole('dialog', { name: 'Page opened in part' });
      await userEvent.click(within(dialog).getByRole('button', { name: 'OK' }));
      view.unmount();
    }
    expect(keptCopies(path)).toHaveLength(1);
  });

  it('stays closed, and leaves the file as it is, when no copy can be kept', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const path = chapterPath();
    host.files.set(path, cases[1][1]);
    host.failWrite = (p) => p.includes('.kept-');
    renderEditor();
    const refusal = await screen.findByText(/^This page could not be opened: the editor cannot show/);
    expect(refusal).toHaveTextContent('and a copy of it could not be kept: disk full');
    expect(screen.queryByRole('textbox', { name: 'Manuscript text' })).toBeNull();
    expect(host.files.get(path)).toBe(cases[1][1]);
  });
});

describe('nesting typed in the editor', () => {
  // Enter and Tab as the keyboard gives them, to the editor's own key handling.
  const press = (editor: TiptapEditor, key: string) =>
    act(() => {
      editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    });
  const type = (editor: TiptapEditor, words: string) =>
    act(() => {
      editor.commands.insertContent(words);
    });

  it.each([
    [
      '20 list levels',
      40,
      (editor: TiptapEditor) => {
        act(() => {
          editor.commands.toggleBulletList();
        });
        type(editor, 'level 1');
        for (let level = 2; level <= 20; level++) {
          press(editor, 'Enter');
          press(editor, 'Tab');
          type(editor, `level ${level}`);
        }
      },
    ],
    [
      '20 quote levels',
      20,
      (editor: TiptapEditor) => {
        for (let level = 1; level <= 20; level++) {
          act(() => {
            editor.commands.setBlockquote();
          });
          type(editor, `quote ${level}`);
          press(editor, 'Enter');
        }
      },
    ],
  ])('reopens %s whole when the page is left and opened again, with no notice', async (_, depth, typeIn) => {
    const [first] = withSecondChapter();
    renderEditor();
    const { editor } = await manuscript();
    typeIn(editor);
    const typed = editor.getJSON();
    let levels = 0;
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text!.endsWith(' 20')) levels = editor.state.doc.resolve(pos).depth - 1;
    });
    expect(levels).toBe(depth);

    await openItem('Chapter 2');
    await openItem('Chapter 1');
    expect((await manuscript()).editor.getJSON()).toEqual(typed);
    expect(screen.queryByRole('dialog')).toBeNull();
    const copies = [...host.files.keys()].filter((path) => path.startsWith(`${itemPath(first.id)}.kept-`));
    expect(copies).toEqual([]);
  });
});

describe('a page whose file cannot be read', () => {
  const cutOff =
    '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"SIX MONTHS OF WORK';
  const before = JSON.stringify({
    type: 'doc',
    content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Saved before.' }] }],
  });
  const chapterPath = () => itemPath(outline().body[0].id);
  const damagedCopies = (path: string) =>
    [...host.files.keys()].filter((p) => p.startsWith(`${path}.damaged-`));

  it.each([
    ['no backup', undefined, '', 'so the editor opens the page empty'],
    ['a backup', before, 'Saved before.', 'editor shows the page as it was saved before, from its backup'],
  ])('with %s says where the file is kept, before anything replaces it', async (_, backup, shown, said) => {
    const path = chapterPath();
    host.files.set(path, cutOff);
    if (backup) host.files.set(`${path}.backup`, backup);
    renderEditor();
    const dialog = await screen.findByRole('dialog', { name: 'Page file could not be read' });
    const [copy] = damagedCopies(path);
    expect(host.files.get(copy)).toBe(cutOff);
    expect(dialog).toHaveTextContent(said);
    const name = copy.slice(copy.lastIndexOf('/') + 1);
    expect(dialog).toHaveTextContent(`in the file "${name}" in the book's folder`);
    expect(host.files.get(path)).toBe(cutOff);
    await userEvent.click(within(dialog).getByRole('button', { name: 'OK' }));

    const { textbox, editor } = await manuscript();
    expect(textbox).toHaveTextContent(shown);
    for (const more of ['One.', 'Two.']) {
      typeText(editor, more);
      await vi.waitFor(() => expect(host.files.get(path)).toContain(more), { timeout: 5000 });
    }
    expect(damagedCopies(path)).toEqual([copy]);
    expect(host.files.get(copy)).toBe(cutOff);
  });

  it('stays closed, and leaves the file as it is, when no copy of it can be kept', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const path = chapterPath();
    host.files.set(path, cutOff);
    host.failWrite = (p) => p.includes('.damaged-');
    renderEditor();
    const refusal = await screen.findByText(/^This page could not be opened: its file could not be read/);
    expect(refusal).toHaveTextContent('and a copy of it could not be kept: disk full');
    expect(screen.queryByRole('textbox', { name: 'Manuscript text' })).toBeNull();
    expect(host.files.get(path)).toBe(cutOff);
  });
});
