import { invoke } from './invoke';

// Base folders the host resolves paths against; only the application-data folder is used here.
export const BaseDirectory = {
  AppData: 14,
} as const;
export type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

interface BaseDirOptions {
  baseDir?: BaseDirectory;
}

export interface WriteTextFileOptions extends BaseDirOptions {
  append?: boolean;
  create?: boolean;
}

export interface RecursiveOptions extends BaseDirOptions {
  recursive?: boolean;
}

export interface CopyFileOptions {
  fromPathBaseDir?: BaseDirectory;
  toPathBaseDir?: BaseDirectory;
}

export function readTextFile(path: string, options: BaseDirOptions = {}): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path, options });
}

export async function writeTextFile(
  path: string,
  data: string,
  options: WriteTextFileOptions = {},
): Promise<void> {
  await invoke('plugin:fs|write_text_file', { path, data, options });
}

export function exists(path: string, options: BaseDirOptions = {}): Promise<boolean> {
  return invoke<boolean>('plugin:fs|exists', { path, options });
}

export async function mkdir(path: string, options: RecursiveOptions = {}): Promise<void> {
  await invoke('plugin:fs|mkdir', { path, options });
}

export function readDir(path: string, options: BaseDirOptions = {}): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('plugin:fs|read_dir', { path, options });
}

export async function remove(path: string, options: RecursiveOptions = {}): Promise<void> {
  await invoke('plugin:fs|remove', { path, options });
}

export async function copyFile(
  fromPath: string,
  toPath: string,
  options: CopyFileOptions = {},
): Promise<void> {
  await invoke('plugin:fs|copy_file', { fromPath, toPath, options });
}
