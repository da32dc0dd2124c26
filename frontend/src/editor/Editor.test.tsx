import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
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

function renderEditor() {
  render(
    <ModalProvider>
      <Editor book={book} onBack={() => {}} theme="dark" setTheme={() => {}} />
    </ModalProvider>,
  );
}

const sidebar = () => screen.getByRole('complementary', { name: 'Manuscript' });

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
  ])('opens %s', async (_, text, shown) => {
    host.files.set(firstChapterPath(), text);
    renderEditor();
    expect(await screen.findByRole('textbox', { name: 'Manuscript text' })).toHaveTextContent(shown);
  });

  it.each([
    ['a number', '42'],
    ['a record of another kind', '{"penName":"A"}'],
    ['JSON text of another record', '"{\\"depth\\":2}"'],
  ])('opens %s as an empty page and leaves the file alone until the writer types', async (_, text) => {
    const path = firstChapterPath();
    host.files.set(path, text);
    renderEditor();
    const textbox = await screen.findByRole('textbox', { name: 'Manuscript text' });
    expect(textbox).toHaveTextContent('');
    await act(() => new Promise((resolve) => setTimeout(resolve, 700)));
    expect(host.files.get(path)).toBe(text);
    expect(writes()).toEqual([]);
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
