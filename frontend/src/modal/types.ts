export type ModalVariant = 'info' | 'success' | 'warning' | 'danger';

export interface AlertOptions {
  title?: string;
  variant?: ModalVariant;
}

export interface ConfirmOptions extends AlertOptions {
  confirmLabel?: string;
  cancelLabel?: string;
}

export interface PromptOptions extends AlertOptions {
  defaultValue?: string;
  placeholder?: string;
}

export interface ModalService {
  /** Resolves true when the user confirms, false when the dialog is dismissed. */
  alert(message: string, options?: AlertOptions): Promise<boolean>;
  /** Resolves true for the confirm button, false for cancel or a dismissal. */
  confirm(message: string, options?: ConfirmOptions): Promise<boolean>;
  /** Resolves the trimmed text, or null when it is empty or the dialog is dismissed. */
  prompt(message: string, options?: PromptOptions): Promise<string | null>;
}

interface RequestBase {
  id: number;
  message: string;
  title: string;
  variant: ModalVariant;
}

export type ModalRequest = RequestBase &
  (
    | { kind: 'alert'; settle(confirmed: boolean): void }
    | { kind: 'confirm'; confirmLabel: string; cancelLabel: string; settle(confirmed: boolean): void }
    | { kind: 'prompt'; defaultValue: string; placeholder: string; settle(text: string | null): void }
  );
