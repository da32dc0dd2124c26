import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { DialogShell } from './DialogShell';
import { ModalProvider } from './ModalProvider';
import { useModal } from './useModal';

// A form in a dialog whose button, like a submit button while its work runs, is disabled while the
// alert it raised is open.
function FormWithAlert({ onDismiss }: { onDismiss: () => void }) {
  const { alert } = useModal();
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    await alert('It failed.');
    setBusy(false);
  };
  return (
    <DialogShell backdropClassName="overlay" className="panel" label="Form" onDismiss={onDismiss}>
      <input aria-label="Name" />
      <button type="button" disabled={busy} onClick={() => void submit()}>
        Submit
      </button>
    </DialogShell>
  );
}

describe('a dialog over another', () => {
  it('gives focus to the dialog beneath when its opener is disabled, so Escape reaches it', async () => {
    const onDismiss = vi.fn();
    render(
      <ModalProvider>
        <FormWithAlert onDismiss={onDismiss} />
      </ModalProvider>,
    );
    const form = screen.getByRole('dialog', { name: 'Form' });
    await userEvent.click(screen.getByRole('button', { name: 'Submit' }));
    const alert = await screen.findByRole('dialog', { name: 'Notice' });
    expect(alert).toContainElement(document.activeElement as HTMLElement);
    expect(screen.getByRole('button', { name: 'Submit' })).toBeDisabled();

    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Notice' })).toBeNull();
    expect(form).toContainElement(document.activeElement as HTMLElement);
    expect(onDismiss).not.toHaveBeenCalled();

    await act(() => userEvent.keyboard('{Escape}'));
    expect(onDismiss).toHaveBeenCalledOnce();
  });
});

describe('Tab at the ends of a dialog ending in a radio group', () => {
  function Choice({ checked }: { checked?: 'dark' | 'light' }) {
    return (
      <DialogShell backdropClassName="overlay" className="panel" label="Choice" onDismiss={() => {}}>
        <button type="button">Close</button>
        {(['dark', 'light'] as const).map((value) => (
          <input key={value} type="radio" name="theme" aria-label={value} defaultChecked={value === checked} />
        ))}
      </DialogShell>
    );
  }

  // The group's one stop is the checked button, else its first.
  it.each([
    { checked: 'dark', stop: 'dark' },
    { checked: 'light', stop: 'light' },
    { checked: undefined, stop: 'dark' },
  ] as const)('with $checked checked, wraps between Close and $stop', ({ checked, stop }) => {
    render(<Choice checked={checked} />);
    const close = screen.getByRole('button', { name: 'Close' });
    const radio = screen.getByRole('radio', { name: stop });

    radio.focus();
    expect(fireEvent.keyDown(radio, { key: 'Tab' })).toBe(false);
    expect(document.activeElement).toBe(close);

    expect(fireEvent.keyDown(close, { key: 'Tab', shiftKey: true })).toBe(false);
    expect(document.activeElement).toBe(radio);
  });
});
