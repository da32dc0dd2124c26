import { invoke } from './invoke';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface OpenDialogOptions extends SaveDialogOptions {
  multiple?: boolean;
  directory?: boolean;
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
}

/** The picked path, or null when the user cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options });
}

/** One path, several (with `multiple`), or null when the user cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { options });
}

export function ask(message: string, options: MessageOptions = {}): Promise<boolean> {
  return invoke<boolean>('plugin:dialog|ask', { message, ...options });
}

export function confirm(message: string, options: MessageOptions = {}): Promise<boolean> {
  return invoke<boolean>('plugin:dialog|confirm', { message, ...options });
}

export async function message(message: string, options: MessageOptions = {}): Promise<void> {
  await invoke('plugin:dialog|message', { message, ...options });
}
