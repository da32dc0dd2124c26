import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { ModalContext } from './ModalContext';
import { ModalDialog } from './ModalDialog';
import type { AlertOptions, ModalRequest, ModalService } from './types';

/** Shows the dialogs asked for through `useModal`, one at a time, in the order they were asked. */
export function ModalProvider({ children }: { children: ReactNode }) {
  const [requests, setRequests] = useState<ModalRequest[]>([]);
  const nextId = useRef(0);

  const alert = useCallback(
    (message: string, { title = 'Notice', variant = 'info' }: AlertOptions = {}) =>
      new Promise<boolean>((resolve) => {
        const request: ModalRequest = {
          id: nextId.current++,
          message,
          title,
          variant,
          settle: (confirmed) => {
            resolve(confirmed);
            setRequests((pending) => pending.filter((r) => r !== request));
          },
        };
        setRequests((pending) => [...pending, request]);
      }),
    [],
  );

  const service = useMemo<ModalService>(() => ({ alert }), [alert]);
  const current = requests[0];

  return (
    <ModalContext.Provider value={service}>
      {children}
      {current && <ModalDialog key={current.id} request={current} />}
    </ModalContext.Provider>
  );
}
