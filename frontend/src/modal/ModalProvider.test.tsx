import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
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

describe('confirm', () => {
  async function open(service: ModalService, options?: Parameters<ModalService['confirm']>[1]) {
    let answer!: Promise<boolean>;
    await act(async () => {
      answer = service.confirm('Leave?', options);
    });
    return { answer };
  }

  it('shows its default title, labels and variant', async () => {
    await open(setup());
    const dialog = screen.getByRole('dialog', { name: 'Are you sure?' });
    expect(dialog).toHaveClass('modal-warning');
    expect(screen.getByRole('button', { name: 'Confirm' })).toHaveFocus();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeInTheDocument();
  });

  it.each([
    ['the confirm button', () => userEvent.click(screen.getByRole('button', { name: 'Go' })), true],
    ['Enter', () => userEvent.keyboard('{Enter}'), true],
    ['the cancel button', () => userEvent.click(screen.getByRole('button', { name: 'Stay' })), false],
    ['Enter on the cancel button', async () => {
      screen.getByRole('button', { name: 'Stay' }).focus();
      await userEvent.keyboard('{Enter}');
    }, false],
    ['Escape', () => userEvent.keyboard('{Escape}'), false],
    ['a click beside the dialog', () => fireEvent.mouseDown(screen.getByTestId('modal-backdrop')), false],
  ])('settles on %s', async (_how, act_, expected) => {
    const { answer } = await open(setup(), { confirmLabel: 'Go', cancelLabel: 'Stay', variant: 'danger' });
    await act(async () => {
      await act_();
    });
    await expect(answer).resolves.toBe(expected);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('prompt', () => {
  async function open(service: ModalService, options?: Parameters<ModalService['prompt']>[1]) {
    let answer!: Promise<string | null>;
    await act(async () => {
      answer = service.prompt('New title', options);
    });
    return { answer };
  }

  it('opens as "Rename" with an empty, focused field', async () => {
    await open(setup());
    screen.getByRole('dialog', { name: 'Rename' });
    const field = screen.getByRole('textbox', { name: 'New title' });
    expect(field).toHaveValue('');
    expect(field).toHaveAttribute('placeholder', '');
    expect(field).toHaveFocus();
  });

  it.each([
    ['the trimmed text on Enter', '  The Storm  {Enter}', 'The Storm'],
    ['null for an empty text', '{Enter}', null],
    ['null for blanks only', '   {Enter}', null],
    ['null on Escape, whatever was typed', 'Kept?{Escape}', null],
  ])('resolves %s', async (_what, keys, expected) => {
    const { answer } = await open(setup());
    await act(async () => {
      await userEvent.keyboard(keys);
    });
    await expect(answer).resolves.toBe(expected);
  });

  it('starts from the default value and takes the OK button', async () => {
    const { answer } = await open(setup(), { defaultValue: 'Chapter 1', placeholder: 'Title' });
    const field = screen.getByRole('textbox');
    expect(field).toHaveValue('Chapter 1');
    expect(field).toHaveAttribute('placeholder', 'Title');
    await act(async () => {
      await userEvent.click(screen.getByRole('button', { name: 'OK' }));
    });
    await expect(answer).resolves.toBe('Chapter 1');
  });
});

describe('focus', () => {
  it('keeps Tab inside the dialog and gives focus back to the control that opened it', async () => {
    let service: ModalService | undefined;
    function Screen() {
      service = useModal();
      return (
        <>
          <button type="button">Before</button>
          <button type="button" onClick={() => void service!.prompt('Name')}>
            Open
          </button>
        </>
      );
    }
    render(
      <ModalProvider>
        <Screen />
      </ModalProvider>,
    );
    const opener = screen.getByRole('button', { name: 'Open' });
    await userEvent.click(opener);
    const dialog = screen.getByRole('dialog', { name: 'Rename' });
    for (let i = 0; i < 5; i++) {
      await userEvent.tab();
      expect(dialog).toContainElement(document.activeElement as HTMLElement);
    }
    await userEvent.tab({ shift: true });
    expect(dialog).toContainElement(document.activeElement as HTMLElement);

    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(opener).toHaveFocus();
  });
});
