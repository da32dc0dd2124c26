import { invoke } from './invoke';

export function getName(): Promise<string> {
  return invoke<string>('plugin:app|name');
}

export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

export function getIdentifier(): Promise<string> {
  return invoke<string>('plugin:app|identifier');
}
