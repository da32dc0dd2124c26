import { act, render, screen, within } from '@testing-library/react';
import type { Editor as TiptapEditor } from '@tiptap/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { MemoryHost } from './test/memoryHost';

let host: MemoryHost;
vi.mock('./ipc/invoke', () => ({
  invoke: (command: string, args: unknown) => host.invoke(command, args),
}));

const { App } = await import('./App');
const { ModalProvider } = await import('./modal/ModalProvider');
const { ErrorBoundary } = await import('./shell/ErrorBoundary');
const { ProjectManager } = await import('./storage/ProjectManager');
const { lastEditedText } = await import('./library/formatDate');

beforeEach(() => {
  host = new MemoryHost();
});

afterEach(() => {
  vi.useRealTimers();
});

function renderApp() {
  render(
    <ModalProvider>
      <App />
    </ModalProvider>,
  );
}

it('switches between the library and a freshly made editor screen', async () => {
  await ProjectManager.createBook('Voyage');
  renderApp();
  expect(screen.getByText('Setting up your Library...')).toBeInTheDocument();

  await userEvent.click(await screen.findByRole('button', { name: 'Open Voyage' }));
  expect(await screen.findByRole('heading', { name: 'Voyage' })).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Settings' })).toBeNull();

  await userEvent.click(screen.getByRole('button', { name: 'Back to Library' }));
  expect(await screen.findByRole('button', { name: 'Open Voyage' })).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Back to Library' })).toBeNull();
});

it('shows a book written in as last edited then, first in the library', async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  const day = (n: number) => Date.UTC(2031, 2, n, 12);
  vi.setSystemTime(day(1));
  const writtenIn = await ProjectManager.createBook('Written In');
  vi.setSystemTime(day(5));
  await ProjectManager.createBook('Left Alone');
  renderApp();
  const cards = async () =>
    (await screen.findAllByRole('button', { name: /^Open / })).map((card) => card.getAttribute('aria-label'));
  expect(await cards()).toEqual(['Open Left Alone', 'Open Written In']);

  vi.setSystemTime(day(9));
  await userEvent.click(screen.getByRole('button', { name: 'Open Written In' }));
  const textbox = await screen.findByRole('textbox', { name: 'Manuscript text' });
  act(() => {
    (textbox as unknown as { editor: TiptapEditor }).editor.commands.insertContentAt(1, 'New words.');
  });
  await userEvent.click(screen.getByRole('button', { name: 'Back to Library' }));

  expect(await cards()).toEqual(['Open Written In', 'Open Left Alone']);
  const card = screen.getByRole('button', { name: 'Open Written In' });
  const shown = lastEditedText({ ...writtenIn, lastEdited: new Date(day(9)).toISOString() });
  expect(within(card).getByText(/^Last edited /)).toHaveTextContent(`Last edited ${shown}`);
});

it('replaces a screen that fails to render with a way to reload', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  function Broken(): never {
    throw new Error('boom');
  }
  render(
    <ErrorBoundary>
      <Broken />
    </ErrorBoundary>,
  );
  expect(screen.getByText('Something went wrong.')).toBeInTheDocument();
  expect(screen.getByRole('button', { name: 'Reload Application' })).toBeInTheDocument();
});
