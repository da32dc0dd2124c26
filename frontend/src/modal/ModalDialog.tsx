import { useEffect, useId, useLayoutEffect, useRef, useState } from 'react';
import { CircleCheck, CircleX, Info, TriangleAlert } from 'lucide-react';
import { DialogShell } from './DialogShell';
import type { ModalRequest, ModalVariant } from './types';

const ICONS: Record<ModalVariant, typeof Info> = {
  info: Info,
  success: CircleCheck,
  warning: TriangleAlert,
  danger: CircleX,
};

export function ModalDialog({ request }: { request: ModalRequest }) {
  const titleId = useId();
  const messageId = useId();
  const confirmRef = useRef<HTMLButtonElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const [text, setText] = useState(request.kind === 'prompt' ? request.defaultValue : '');
  const Icon = ICONS[request.variant];

  const confirm = () => {
    if (request.kind === 'prompt') request.settle(text.trim() || null);
    else request.settle(true);
  };
  const dismiss = () => {
    if (request.kind === 'prompt') request.settle(null);
    else request.settle(false);
  };
  const confirmNow = useRef(confirm);
  useLayoutEffect(() => {
    confirmNow.current = confirm;
  });

  useEffect(() => {
    // Captured at the window so Enter never reaches the screen beneath. It confirms from anywhere
    // but a button, which Enter presses as usual (Cancel cancels).
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Enter') return;
      event.stopPropagation();
      if (event.target instanceof HTMLButtonElement) return;
      event.preventDefault();
      confirmNow.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  return (
    <DialogShell
      backdropClassName="modal-backdrop"
      testId="modal-backdrop"
      className={`modal modal-${request.variant}`}
      labelledBy={titleId}
      onDismiss={dismiss}
      initialFocus={request.kind === 'prompt' ? inputRef : confirmRef}
    >
      <form
        aria-describedby={messageId}
        onSubmit={(event) => {
          event.preventDefault();
          confirm();
        }}
      >
        <div className="modal-header">
          <Icon className="modal-icon" size={20} aria-hidden="true" />
          <h2 id={titleId}>{request.title}</h2>
        </div>
        <p id={messageId} className="modal-message">
          {request.message}
        </p>
        {request.kind === 'prompt' && (
          <input
            ref={inputRef}
            className="modal-input"
            aria-labelledby={messageId}
            value={text}
            placeholder={request.placeholder}
            onChange={(event) => setText(event.target.value)}
            onFocus={(event) => event.target.select()}
          />
        )}
        <div className="modal-actions">
          {request.kind !== 'alert' && (
            <button type="button" className="button button-ghost" onClick={dismiss}>
              {request.kind === 'confirm' ? request.cancelLabel : 'Cancel'}
            </button>
          )}
          <button
            ref={confirmRef}
            type="submit"
            className={`button ${request.variant === 'danger' ? 'button-danger' : 'button-primary'}`}
          >
            {request.kind === 'confirm' ? request.confirmLabel : 'OK'}
          </button>
        </div>
      </form>
    </DialogShell>
  );
}
