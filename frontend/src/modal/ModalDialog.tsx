import { useEffect, useId, useRef } from 'react';
import { CircleCheck, CircleX, Info, TriangleAlert } from 'lucide-react';
import type { ModalRequest, ModalVariant } from './types';

const ICONS: Record<ModalVariant, typeof Info> = {
  info: Info,
  success: CircleCheck,
  warning: TriangleAlert,
  danger: CircleX,
};

export function ModalDialog({ request }: { request: ModalRequest }) {
  const titleId = useId();
  const confirmRef = useRef<HTMLButtonElement>(null);
  const Icon = ICONS[request.variant];

  useEffect(() => {
    confirmRef.current?.focus();
    // Captured at the window so keys meant for the dialog never reach the screen beneath it.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' && event.key !== 'Enter') return;
      event.preventDefault();
      event.stopPropagation();
      request.settle(event.key === 'Enter');
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [request]);

  return (
    <div
      className="modal-backdrop"
      data-testid="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) request.settle(false);
      }}
    >
      <div
        className={`modal modal-${request.variant}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <div className="modal-header">
          <Icon className="modal-icon" size={20} aria-hidden="true" />
          <h2 id={titleId}>{request.title}</h2>
        </div>
        <p className="modal-message">{request.message}</p>
        <div className="modal-actions">
          <button
            ref={confirmRef}
            type="button"
            className={`button ${request.variant === 'danger' ? 'button-danger' : 'button-primary'}`}
            onClick={() => request.settle(true)}
          >
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
