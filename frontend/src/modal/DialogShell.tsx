import { useRef, type ReactNode, type RefObject } from 'react';
import { useFocusTrap } from './useFocusTrap';

interface Props {
  /** Escape and a press on the backdrop; leave it out for a dialog that must not be dismissed now. */
  onDismiss?: () => void;
  labelledBy?: string;
  label?: string;
  initialFocus?: RefObject<HTMLElement | null>;
  backdropClassName: string;
  className: string;
  testId?: string;
  children: ReactNode;
}

/** The one shell of every dialog: a backdrop and a panel that keeps the keyboard inside it. */
export function DialogShell({
  onDismiss,
  labelledBy,
  label,
  initialFocus,
  backdropClassName,
  className,
  testId,
  children,
}: Props) {
  const panel = useRef<HTMLDivElement>(null);
  useFocusTrap(panel, { onEscape: onDismiss, initialFocus });

  return (
    <div
      className={backdropClassName}
      data-testid={testId}
      onMouseDown={(event) => {
        if (event.target !== event.currentTarget) return;
        // Without this the press would move focus to the page after the opener got it back.
        event.preventDefault();
        onDismiss?.();
      }}
    >
      <div
        ref={panel}
        className={className}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={label}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}
