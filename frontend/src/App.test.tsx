import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, expect, it, vi } from 'vitest';
import { MemoryHost } from './test/memoryHost';

let host: MemoryHost;
vi.mock('./ipc/invoke', () => ({
  invoke: (command: string, args: unknown) => host.invoke(command, args),
}));

const { App } = await import('./App');
const { ModalProvider } = await import('./modal/ModalProvider');
const { ErrorBoundary } = await import('./shell/ErrorBoundary');
const { ProjectManager } = await import('./storage/ProjectManager');

beforeEach(() => {
  host = new MemoryHost();
});

it('switches between the library and a freshly made editor screen', async () => {
  await ProjectManager.createBook('Voyage');
  render(
    <ModalProvider>
      <App />
    </ModalProvider>,
  );
  expect(screen.getByText('Setting up your Library...')).toBeInTheDocument();

  await userEvent.click(await screen.findByRole('button', { name: 'Open Voyage' }));
  expect(await screen.findByRole('heading', { name: 'Voyage' })).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Settings' })).toBeNull();

  await userEvent.click(screen.getByRole('button', { name: 'Back to Library' }));
  expect(await screen.findByRole('button', { name: 'Open Voyage' })).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Back to Library' })).toBeNull();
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
