import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryHost } from '../test/memoryHost';

let host: MemoryHost;
vi.mock('../ipc/invoke', () => ({
  invoke: (command: string, args: unknown) => host.invoke(command, args),
}));
const reloadPage = vi.fn();
vi.mock('../shell/reloadPage', () => ({ reloadPage: () => reloadPage() }));

const { BookList } = await import('./BookList');
const { ModalProvider } = await import('../modal/ModalProvider');
const { ProjectManager } = await import('../storage/ProjectManager');
const { pendingWrites } = await import('../editor/pendingWrites');

function renderLibrary(onOpenBook = vi.fn()) {
  render(
    <ModalProvider>
      <BookList onOpenBook={onOpenBook} />
    </ModalProvider>,
  );
  return onOpenBook;
}

async function fillForm(title: string, subtitle: string) {
  const form = screen.getByRole('form');
  const [titleField, subtitleField] = within(form).getAllByRole('textbox');
  await userEvent.clear(titleField);
  await userEvent.type(titleField, title);
  await userEvent.clear(subtitleField);
  await userEvent.type(subtitleField, subtitle);
  return form;
}

beforeEach(() => {
  host = new MemoryHost();
  reloadPage.mockClear();
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('the library screen', () => {
  it('creates a book from the form and shows it as a card', async () => {
    renderLibrary();
    await screen.findByText(/No books yet/);
    await userEvent.click(screen.getByRole('button', { name: 'New Book' }));
    const form = await fillForm('The Long Road', 'A novel');
    await userEvent.click(within(form).getByRole('button', { name: 'Create Book' }));

    const card = (await screen.findByRole('button', { name: 'Open The Long Road' })).closest('article')!;
    expect(within(card).getByText('A novel')).toBeInTheDocument();
    expect(within(card).getByText('Unknown Author')).toBeInTheDocument();
    expect(within(card).getByText(/^Last edited /)).toBeInTheDocument();
    expect(screen.queryByRole('form')).toBeNull();
    expect(await ProjectManager.listBooks()).toHaveLength(1);
  });

  it('changes the title and subtitle of a book', async () => {
    const book = await ProjectManager.createBook('Draft', 'old');
    renderLibrary();
    await userEvent.click(await screen.findByRole('button', { name: 'Edit Draft' }));
    const form = await fillForm('Final', 'new');
    await userEvent.click(within(form).getByRole('button', { name: 'Save' }));

    await screen.findByRole('button', { name: 'Open Final' });
    expect(screen.getByText('new')).toBeInTheDocument();
    const [stored] = await ProjectManager.listBooks();
    expect(stored).toMatchObject({ id: book.id, title: 'Final', subtitle: 'new' });
  });

  it('shows a damaged record with defaults and stores an edit of it', async () => {
    host.dirs.add('data').add('data/content');
    host.files.set('data/books.json', JSON.stringify([{ id: 'd', title: { oops: 1 }, author: 5 }, 'junk']));
    renderLibrary();
    const card = (await screen.findByRole('button', { name: 'Open Untitled Book' })).closest('article')!;
    expect(within(card).getByText('Unknown Author')).toBeInTheDocument();

    await userEvent.click(within(card).getByRole('button', { name: 'Edit Untitled Book' }));
    const form = await fillForm('Mended', 'Again');
    await userEvent.click(within(form).getByRole('button', { name: 'Save' }));
    await screen.findByRole('button', { name: 'Open Mended' });
    expect(host.json('data/books.json')).toEqual([
      expect.objectContaining({ id: 'd', title: 'Mended', author: 5 }),
      'junk',
    ]);
  });

  it('opens the chosen book', async () => {
    const book = await ProjectManager.createBook('Pick me');
    const onOpen = renderLibrary();
    await userEvent.click(await screen.findByRole('button', { name: 'Open Pick me' }));
    expect(onOpen).toHaveBeenCalledWith(book);
  });

  it.each([
    ['creating', 'New Book', 'Create Book', 'Failed to create book: '],
    ['saving', 'Edit Kept', 'Save', 'Failed to save book: '],
  ])('tells a failure while %s with its prefix and keeps the form', async (_what, open, submit, prefix) => {
    await ProjectManager.createBook('Kept');
    host.failWrite = () => true;
    renderLibrary();
    await userEvent.click(await screen.findByRole('button', { name: open }));
    const form = await fillForm('Lost?', 'no');
    await userEvent.click(within(form).getByRole('button', { name: submit }));

    const dialog = await screen.findByRole('dialog', { name: 'Error' });
    expect(dialog).toHaveTextContent(prefix + 'disk full: data/');
    await userEvent.click(within(dialog).getByRole('button', { name: 'OK' }));
    expect(within(screen.getByRole('form')).getAllByRole('textbox')[0]).toHaveValue('Lost?');
  });

  it('shows "Not saved" while a change of a book left for the library waits after a failed write', async () => {
    const book = await ProjectManager.createBook('Full disk');
    renderLibrary();
    await screen.findByRole('button', { name: 'Open Full disk' });
    expect(screen.queryByRole('status')).toBeNull();

    const writes = pendingWrites(book.id);
    const target = { write: (text: unknown) => ProjectManager.saveContent(book.id, 'a', text), failure: 'Failed:' };
    host.failWrite = () => true;
    writes.change('item:a', target, () => 'typed on a full disk');
    await act(() => writes.flush());
    expect(screen.getByRole('status')).toHaveTextContent('Not saved');

    host.failWrite = () => false;
    await act(() => writes.flush());
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('the settings drawer', () => {
  async function openDrawer() {
    renderLibrary();
    const button = await screen.findByRole('button', { name: 'Settings' });
    expect(button).toHaveAttribute('title', 'Settings');
    await userEvent.click(button);
    return screen.getByRole('dialog', { name: 'Settings' });
  }

  it('shows the name and version the host reports', async () => {
    const drawer = await openDrawer();
    expect(await within(drawer).findByText('Tomeweave')).toBeInTheDocument();
    expect(within(drawer).getByText('Version 1.6.1')).toBeInTheDocument();
  });

  it.each([
    ['the cross', () => userEvent.click(screen.getByRole('button', { name: 'Close settings' }))],
    ['the backdrop', () => userEvent.click(screen.getByTestId('settings-backdrop'))],
    ['Escape', () => userEvent.keyboard('{Escape}')],
  ])('closes by %s, is gone from the page and gives focus back', async (_how, close) => {
    const drawer = await openDrawer();
    expect(drawer).toContainElement(document.activeElement as HTMLElement);
    await close();
    expect(screen.queryByRole('dialog', { name: 'Settings' })).toBeNull();
    expect(screen.queryByText('Data Recovery')).toBeNull();
    expect(screen.getByRole('button', { name: 'Settings' })).toHaveFocus();
  });

  it.each([
    ['Privacy Policy', 'https://tomeweave.app/privacy'],
    ['Contact Support', 'mailto:support@tomeweave.app'],
  ])('%s opens %s through the host', async (name, url) => {
    const drawer = await openDrawer();
    await userEvent.click(within(drawer).getByRole('button', { name }));
    expect(host.calls).toContainEqual({ command: 'plugin:opener|open_url', args: { url } });
  });

  it('Data Recovery clears the migration flag and starts again', async () => {
    localStorage.setItem('migration_v1_complete', 'true');
    const drawer = await openDrawer();
    await userEvent.click(within(drawer).getByRole('button', { name: /Recover/ }));
    expect(localStorage.getItem('migration_v1_complete')).toBeNull();
    expect(reloadPage).toHaveBeenCalled();
  });

  it('lays its sections out in order', async () => {
    const drawer = await openDrawer();
    const text = drawer.textContent!;
    const order = ['Privacy Policy', 'Contact Support', 'Data Recovery', 'About'].map((s) => text.indexOf(s));
    expect(order).toEqual([...order].sort((a, b) => a - b));
    expect(order.every((i) => i >= 0)).toBe(true);
    await waitFor(() => expect(within(drawer).getByText('Tomeweave')).toBeInTheDocument());
  });
});
