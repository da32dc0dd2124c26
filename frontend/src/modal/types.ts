export type ModalVariant = 'info' | 'success' | 'warning' | 'danger';

export interface AlertOptions {
  title?: string;
  variant?: ModalVariant;
}

export interface ModalService {
  /** Resolves true when the user confirms, false when the dialog is dismissed. */
  alert(message: string, options?: AlertOptions): Promise<boolean>;
}

export interface ModalRequest {
  id: number;
  message: string;
  title: string;
  variant: ModalVariant;
  settle(confirmed: boolean): void;
}
