import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ModalProvider } from './ModalProvider';
import { useModal } from './useModal';
import type { ModalService } from './types';

function setup() {
  let service: ModalService | undefined;
  function Grab() {
    service = useModal();
    return null;
  }
  render(
    <ModalProvider>
      <Grab />
    </ModalProvider>,
  );
  return service!;
}

// Shows the dialog and hands back its pending answer (wrapped, so awaiting the opening does not
// wait for the answer too).
async function ask(service: ModalService, message: string, options?: Parameters<ModalService['alert']>[1]) {
  let answer!: Promise<boolean>;
  await act(async () => {
    answer = service.alert(message, options);
  });
  return { answer };
}

describe('alert', () => {
  it.each([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' }), false],
    ['a click beside the dialog', () => fireEvent.mouseDown(screen.getByTestId('modal-backdrop')), false],
    ['Enter', () => fireEvent.keyDown(window, { key: 'Enter' }), true],
    ['the OK button', () => fireEvent.click(screen.getByRole('button', { name: 'OK' })), true],
  ])('settles on %s', async (_how, act_, expected) => {
    const service = setup();
    const { answer } = await ask(service, 'Saved.');
    act(act_);
    await expect(answer).resolves.toBe(expected);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the default title and stays open on a click inside the dialog', async () => {
    const service = setup();
    await ask(service, 'Something happened');
    const dialog = screen.getByRole('dialog', { name: 'Notice' });
    expect(dialog).toHaveClass('modal-info');
    fireEvent.mouseDown(screen.getByText('Something happened'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('shows one dialog at a time, in the order asked', async () => {
    const service = setup();
    const { answer: first } = await ask(service, 'First', { title: 'One', variant: 'danger' });
    const { answer: second } = await ask(service, 'Second', { title: 'Two', variant: 'success' });
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(screen.getByRole('dialog', { name: 'One' })).toHaveClass('modal-danger');

    act(() => fireEvent.keyDown(window, { key: 'Enter' }));
    await expect(first).resolves.toBe(true);
    expect(screen.getByRole('dialog', { name: 'Two' })).toHaveClass('modal-success');

    act(() => fireEvent.keyDown(window, { key: 'Escape' }));
    await expect(second).resolves.toBe(false);
  });

  it('keeps Enter from reaching the screen beneath', async () => {
    const service = setup();
    let reached = false;
    const listener = () => (reached = true);
    document.addEventListener('keydown', listener);
    await ask(service, 'Hi');
    act(() => fireEvent.keyDown(document.body, { key: 'Enter' }));
    document.removeEventListener('keydown', listener);
    expect(reached).toBe(false);
  });
});
