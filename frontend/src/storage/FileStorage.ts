import * as fs from '../ipc/fs';
import { BACKUP_SUFFIX } from './paths';
import { PathQueue } from './pathQueue';
import { isThere } from './presence';

const baseDir = fs.BaseDirectory.AppData;
const queue = new PathQueue();

/** Accepts a parsed value as what the caller expects; a refused value counts as unreadable. */
export type JsonCheck = (value: unknown) => boolean;

const anyValue: JsonCheck = () => true;

function toJsonText(value: unknown): string {
  return JSON.stringify(value === undefined ? null : value, null, 2);
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A file's text and its value; `taken` once a caller has been handed the value itself. */
interface Accepted {
  ok: true;
  value: unknown;
  text: string;
  taken?: boolean;
}

type ReadResult = Accepted | { ok: false; reason: string };

// One read may serve several callers: the first gets the parsed value, the others a parse of their
// own, so that no caller sees another one's changes to it.
function take(read: Accepted | null): unknown {
  if (!read) return null;
  if (read.taken) return JSON.parse(read.text);
  read.taken = true;
  return read.value;
}

async function readParsed(path: string, check: JsonCheck): Promise<ReadResult> {
  if (!(await isThere(path))) return { ok: false, reason: 'missing' };
  let text: string;
  try {
    text = await fs.readTextFile(path, { baseDir });
  } catch (error) {
    return { ok: false, reason: describe(error) };
  }
  try {
    const value: unknown = JSON.parse(text);
    return check(value) ? { ok: true, value, text } : { ok: false, reason: 'unexpected content' };
  } catch (error) {
    return { ok: false, reason: describe(error) };
  }
}

async function readWithBackup(path: string, check: JsonCheck): Promise<Accepted | null> {
  const main = await readParsed(path, check);
  if (main.ok) return main;
  const backup = await readParsed(path + BACKUP_SUFFIX, check);
  if (backup.ok) {
    console.warn(`Could not read ${path} (${main.reason}); using its backup copy`);
    return backup;
  }
  return null;
}

async function writeWithBackup(path: string, value: unknown): Promise<void> {
  try {
    // Only a current file that still parses replaces the backup: a damaged one must not overwrite
    // the copy that the reads fall back to.
    const current = await readParsed(path, anyValue);
    if (current.ok) {
      await fs.writeTextFile(path + BACKUP_SUFFIX, current.text, { baseDir });
    }
    await fs.writeTextFile(path, toJsonText(value), { baseDir });
  } catch (error) {
    console.error(`Failed to write ${path}:`, error);
    throw error;
  }
}

/** JSON files under the application-data folder, each written with a ".backup" copy beside it. */
export class FileStorage {
  /**
   * Whether the file or its backup is there; a question that fails counts as yes, so a caller never
   * writes a new file over one it could not see.
   */
  static async existsWithBackup(path: string): Promise<boolean> {
    return (await isThere(path)) || (await isThere(path + BACKUP_SUFFIX));
  }

  /**
   * The file's value, else its backup's, else null; never rejects. Waits for writes of the file
   * already under way, so a read sees what was saved before it; reads of the file asked meanwhile,
   * with no write between, share one read of it.
   */
  static async readJson(path: string, check: JsonCheck = anyValue): Promise<unknown> {
    return take(await queue.read(path, check, () => readWithBackup(path, check)));
  }

  static writeJson(path: string, value: unknown): Promise<void> {
    return queue.run(path, () => writeWithBackup(path, value));
  }

  /**
   * Reads, changes and writes one file as one step in that file's queue, so two changes started
   * together both land.
   */
  static updateJson<T>(
    path: string,
    check: JsonCheck,
    change: (current: unknown) => { value: unknown; result: T },
  ): Promise<T> {
    return queue.run(path, async () => {
      const { value, result } = change(take(await readWithBackup(path, check)));
      await writeWithBackup(path, value);
      return result;
    });
  }

  /** Removes a folder and everything in it. */
  static async removeDir(path: string): Promise<void> {
    try {
      await fs.remove(path, { baseDir, recursive: true });
    } catch (error) {
      console.error(`Failed to remove ${path}:`, error);
      throw error;
    }
  }

  static async ensureDir(path: string): Promise<void> {
    try {
      // A recursive mkdir accepts a folder that is already there.
      await fs.mkdir(path, { baseDir, recursive: true });
    } catch (error) {
      console.error(`Failed to create folder ${path}:`, error);
      throw error;
    }
  }
}
