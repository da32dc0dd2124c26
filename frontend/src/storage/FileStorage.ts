import * as fs from '../ipc/fs';
import { jsonText } from './jsonText';
import { BACKUP_SUFFIX, DAMAGED_SUFFIX, KEPT_SUFFIX } from './paths';
import { PathQueue } from './pathQueue';
import { isThere } from './presence';

const baseDir = fs.BaseDirectory.AppData;
const queue = new PathQueue();

/** Accepts a parsed value as what the caller expects; a refused value counts as unreadable. */
export type JsonCheck = (value: unknown) => boolean;

const anyValue: JsonCheck = () => true;

// A byte-order mark that some editors put before the text is no part of the JSON.
const BYTE_ORDER_MARK = /^\uFEFF/;

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A file's text and its value; `taken` once a caller has been handed the value itself. */
interface Accepted {
  ok: true;
  value: unknown;
  text: string;
  /** The text as the file holds it, a byte-order mark included. */
  stored: string;
  taken?: boolean;
}

/** `missing` when there is no file; otherwise there is one, and it cannot be read as what it should be. */
type ReadResult = Accepted | { ok: false; missing: boolean; reason: string };

// One read may serve several callers: the first gets the parsed value, the others a parse of their
// own, so that no caller sees another one's changes to it.
function take(read: Accepted | null): unknown {
  if (!read) return null;
  if (read.taken) return JSON.parse(read.text);
  read.taken = true;
  return read.value;
}

async function readParsed(path: string, check: JsonCheck): Promise<ReadResult> {
  if (!(await isThere(path))) return { ok: false, missing: true, reason: 'missing' };
  let stored: string;
  try {
    stored = await fs.readTextFile(path, { baseDir });
  } catch (error) {
    return { ok: false, missing: false, reason: describe(error) };
  }
  const text = stored.replace(BYTE_ORDER_MARK, '');
  try {
    const value: unknown = JSON.parse(text);
    if (check(value)) return { ok: true, value, text, stored };
    return { ok: false, missing: false, reason: 'unexpected content' };
  } catch (error) {
    return { ok: false, missing: false, reason: describe(error) };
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

/** Tries `name`, `name-2`, `name-3`, … and gives the first that `take` takes. */
async function nameBeside(name: string, take: (candidate: string) => Promise<boolean>): Promise<string> {
  for (let n = 1; n <= 100; n++) {
    const candidate = n === 1 ? name : `${name}-${n}`;
    if (await take(candidate)) return candidate;
  }
  throw new Error(`No free name beside ${name}`);
}

// The copy of the file made when it was found damaged before, if it is still there as it was.
async function earlierCopy(path: string): Promise<string | null> {
  let text: string;
  try {
    text = await fs.readTextFile(path, { baseDir });
  } catch {
    return null;
  }
  const cut = path.lastIndexOf('/');
  const folder = path.slice(0, cut);
  const prefix = `${path.slice(cut + 1)}${DAMAGED_SUFFIX}`;
  const entries = await fs.readDir(folder, { baseDir }).catch(() => []);
  for (const { name, isFile } of entries) {
    if (!isFile || !name.startsWith(prefix)) continue;
    const copy = `${folder}/${name}`;
    if ((await fs.readTextFile(copy, { baseDir }).catch(() => null)) === text) return copy;
  }
  return null;
}

// A file that cannot be read as what it should be may still hold the writer's text: before a write
// replaces it, it is copied byte for byte to a name of its own that no later write takes. A copy
// made of it before serves again, so a write tried over and over (on a full disk) makes one.
async function keepDamaged(path: string, reason: string): Promise<string> {
  const earlier = await earlierCopy(path);
  if (earlier) return earlier;
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  const kept = await nameBeside(`${path}${DAMAGED_SUFFIX}${stamp}`, async (name) => !(await isThere(name)));
  await fs.copyFile(path, kept, { fromPathBaseDir: baseDir, toPathBaseDir: baseDir });
  console.warn(`${path} could not be read (${reason}); it is kept as ${kept} before being replaced`);
  return kept;
}

async function writeWithBackup(path: string, value: unknown, check: JsonCheck): Promise<void> {
  try {
    const text = jsonText(value, 2);
    const backupPath = path + BACKUP_SUFFIX;
    const [current, backup] = await Promise.all([readParsed(path, check), readParsed(backupPath, check)]);
    if (current.ok) {
      // Only a current file that reads as what it should be replaces the backup: a damaged one must
      // not overwrite the copy that the reads fall back to.
      if (!backup.ok && !backup.missing) await keepDamaged(backupPath, backup.reason);
      await fs.writeTextFile(backupPath, current.text, { baseDir });
    } else if (!current.missing) {
      await keepDamaged(path, current.reason);
    }
    await fs.writeTextFile(path, text, { baseDir });
  } catch (error) {
    console.error(`Failed to write ${path}:`, error);
    throw error;
  }
}

// A short fingerprint of a text, to name its copy; copies are compared whole before one is reused.
function fingerprint(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return (hash >>> 0).toString(16).padStart(8, '0');
}

/** A file as the editor opens it. */
export interface FileForEditing {
  /** What `readJson` gives. */
  value: unknown;
  /** The text of the file that value was read from, exactly as stored; null when there was none. */
  text: string | null;
  /** Whether the value is the backup's, the file itself being missing or unreadable. */
  fromBackup: boolean;
  /**
   * Set when the file is there and cannot be read: the path of its byte-for-byte copy, or why no
   * copy could be made.
   */
  damaged: { copy: string } | { notKept: string } | null;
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

  /**
   * Writes the value, first copying the current file to its backup when it reads as `check` wants;
   * a current file that does not is kept beside it under a name of its own.
   */
  static writeJson(path: string, value: unknown, check: JsonCheck = anyValue): Promise<void> {
    return queue.run(path, () => writeWithBackup(path, value, check));
  }

  /**
   * The file's value as `readJson` gives it, with the text it was read from, for a copy of it as
   * stored. A file that is there and cannot be read is copied byte for byte beside it first (or
   * its copy made before is named), since the next write of the file replaces it; never rejects.
   */
  static readForEditing(path: string): Promise<FileForEditing> {
    return queue.run(path, async () => {
      const main = await readParsed(path, anyValue);
      if (main.ok) return { value: main.value, text: main.stored, fromBackup: false, damaged: null };
      let damaged: FileForEditing['damaged'] = null;
      if (!main.missing) {
        damaged = await keepDamaged(path, main.reason).then(
          (copy) => ({ copy }),
          (error: unknown) => ({ notKept: describe(error) }),
        );
      }
      const backup = await readParsed(path + BACKUP_SUFFIX, anyValue);
      if (backup.ok) return { value: backup.value, text: backup.stored, fromBackup: true, damaged };
      return { value: null, text: null, fromBackup: false, damaged };
    });
  }

  /**
   * Keeps the text in a file of its own beside the file at `path`, named after it, and gives that
   * file's path. A copy of the same text already there is used as it is, so keeping one text
   * again and again makes one file; a file of that name holding another is left alone.
   */
  static async keepCopy(path: string, text: string): Promise<string> {
    return nameBeside(`${path}${KEPT_SUFFIX}${fingerprint(text)}`, (name) =>
      queue.run(name, async () => {
        if (await isThere(name)) return (await fs.readTextFile(name, { baseDir })) === text;
        await fs.writeTextFile(name, text, { baseDir });
        return true;
      }),
    );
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
      await writeWithBackup(path, value, check);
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
