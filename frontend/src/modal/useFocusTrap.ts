import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[contenteditable="true"]',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

interface Trap {
  container: RefObject<HTMLElement | null>;
  onEscape: RefObject<(() => void) | undefined>;
}

// Open dialogs, innermost last: only the innermost one answers Tab and Escape, so a dialog laid
// over another (an alert over a form) keeps the keys to itself.
const open: Trap[] = [];

function isRadio(el: Element): el is HTMLInputElement {
  return el instanceof HTMLInputElement && el.type === 'radio' && el.name !== '';
}

// Tab stops in order. Of a group of radio buttons Tab stops only at one, the checked one, else the
// first: counting the others, the trap would take an unchecked button for the last stop and let Tab
// leave the dialog from the checked one.
function focusables(container: HTMLElement): HTMLElement[] {
  const all = [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[hidden], [inert]'));
  return all.filter((el) => {
    if (!isRadio(el)) return true;
    const group = all.filter(isRadio).filter((other) => other.name === el.name && other.form === el.form);
    return el === (group.find((radio) => radio.checked) ?? group[0]);
  });
}

function focusFirst(container: HTMLElement, initial?: HTMLElement | null): void {
  const target = initial ?? focusables(container)[0] ?? container;
  target.focus({ preventScroll: true });
}

function onKeyDown(event: KeyboardEvent): void {
  const trap = open[open.length - 1];
  const container = trap?.container.current;
  if (!container) return;
  if (event.key === 'Escape') {
    const dismiss = trap.onEscape.current;
    if (!dismiss) return;
    event.preventDefault();
    event.stopPropagation();
    dismiss();
    return;
  }
  if (event.key !== 'Tab') return;
  const items = focusables(container);
  if (items.length === 0) {
    event.preventDefault();
    container.focus({ preventScroll: true });
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  const inside = active instanceof Node && container.contains(active);
  if (event.shiftKey && (!inside || active === first || active === container)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}

// Focus that lands outside the innermost dialog (a click on the page beneath, a script) is taken
// back into it.
function onFocusIn(event: FocusEvent): void {
  const container = open[open.length - 1]?.container.current;
  if (!container || !(event.target instanceof Node) || container.contains(event.target)) return;
  focusFirst(container);
}

export interface FocusTrapOptions {
  /** Called for Escape while this dialog is the innermost one; without it Escape does nothing. */
  onEscape?: () => void;
  /** The element to focus on opening; the first focusable element otherwise. */
  initialFocus?: RefObject<HTMLElement | null>;
}

/**
 * Makes the element a modal dialog for the keyboard: it takes focus when it opens, keeps Tab
 * inside, answers Escape, and gives focus back to the control that had it before.
 */
export function useFocusTrap(container: RefObject<HTMLElement | null>, options: FocusTrapOptions = {}): void {
  // Read during the first render, before anything inside the dialog can take focus.
  const [opener] = useState(() => (typeof document === 'undefined' ? null : document.activeElement));
  const onEscape = useRef(options.onEscape);
  useLayoutEffect(() => {
    onEscape.current = options.onEscape;
  });
  const initialFocus = options.initialFocus;

  useEffect(() => {
    const trap: Trap = { container, onEscape };
    open.push(trap);
    if (open.length === 1) {
      window.addEventListener('keydown', onKeyDown, true);
      document.addEventListener('focusin', onFocusIn, true);
    }
    const element = container.current;
    if (element && !element.contains(document.activeElement)) focusFirst(element, initialFocus?.current);
    return () => {
      open.splice(open.indexOf(trap), 1);
      if (open.length === 0) {
        window.removeEventListener('keydown', onKeyDown, true);
        document.removeEventListener('focusin', onFocusIn, true);
      }
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus({ preventScroll: true });
      // An opener that cannot take focus now (gone, disabled while its dialog works, or the page
      // itself) must not leave the dialog beneath without focus.
      const below = open[open.length - 1]?.container.current;
      if (below && !below.contains(document.activeElement)) focusFirst(below);
    };
  }, [container, opener, initialFocus]);
}
