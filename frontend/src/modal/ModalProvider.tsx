import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { ModalContext } from './ModalContext';
import { ModalDialog } from './ModalDialog';
import type { AlertOptions, ConfirmOptions, ModalRequest, ModalService, PromptOptions } from './types';

type Shape = ModalRequest extends infer R ? (R extends ModalRequest ? Omit<R, 'id' | 'settle'> : never) : never;

/** Shows the dialogs asked for through `useModal`, one at a time, in the order they were asked. */
export function ModalProvider({ children }: { children: ReactNode }) {
  const [requests, setRequests] = useState<ModalRequest[]>([]);
  const nextId = useRef(0);

  const ask = useCallback(
    <T,>(shape: Shape, answer: (settled: T) => void) => {
      const request = {
        ...shape,
        id: nextId.current++,
        settle: (value: T) => {
          answer(value);
          setRequests((pending) => pending.filter((r) => r !== request));
        },
      } as ModalRequest;
      setRequests((pending) => [...pending, request]);
    },
    [],
  );

  const service = useMemo<ModalService>(
    () => ({
      alert: (message, { title = 'Notice', variant = 'info' }: AlertOptions = {}) =>
        new Promise<boolean>((resolve) => ask({ kind: 'alert', message, title, variant }, resolve)),
      confirm: (
        message,
        {
          title = 'Are you sure?',
          confirmLabel = 'Confirm',
          cancelLabel = 'Cancel',
          variant = 'warning',
        }: ConfirmOptions = {},
      ) =>
        new Promise<boolean>((resolve) =>
          ask({ kind: 'confirm', message, title, variant, confirmLabel, cancelLabel }, resolve),
        ),
      prompt: (
        message,
        { defaultValue = '', title = 'Rename', placeholder = '', variant = 'info' }: PromptOptions = {},
      ) =>
        new Promise<string | null>((resolve) =>
          ask({ kind: 'prompt', message, title, variant, defaultValue, placeholder }, resolve),
        ),
    }),
    [ask],
  );
  const current = requests[0];

  return (
    <ModalContext.Provider value={service}>
      {children}
      {current && <ModalDialog key={current.id} request={current} />}
    </ModalContext.Provider>
  );
}
