import { errorMessage } from '../shell/errorMessage';

/** The wait before a failed write is tried again; it doubles with each failure, up to the longest. */
export const FIRST_RETRY_MS = 1000;
export const LONGEST_RETRY_MS = 30000;

/** What the writer is told of a failed write: a file command's system text, else the whole message. */
export function failureReason(error: unknown): string {
  const message = errorMessage(error);
  // "failed to write file <path>: No space left on device (os error 28)"
  return /: ([^:]+?) \(os error \d+\)$/.exec(message)?.[1] ?? message;
}

/** Changes not written yet: how many, how many of them after a failed write, and why it failed. */
export interface UnwrittenChanges {
  count: number;
  failed: number;
  reason: string | null;
}

/** Where one key's changes go, and what the console says when a write fails. */
export interface WriteTarget {
  write(value: unknown): Promise<void>;
  failure: string;
}

interface Entry {
  target: WriteTarget;
  /** The change not written yet, read only when its write starts. */
  source: (() => unknown) | null;
  /** From a failed write until a write lands with nothing newer waiting. */
  failed: boolean;
  /** Why the last write failed, until one lands. */
  reason: string | null;
  /** The key's writes, one after another. */
  chain: Promise<void>;
  pause?: ReturnType<typeof setTimeout>;
  /** Ends the wait of a change that keeps being replaced: from the first change not written yet. */
  deadline?: ReturnType<typeof setTimeout>;
  retry?: ReturnType<typeof setTimeout>;
  retryDelay: number;
}

/**
 * One book's writes that have not landed yet, keyed by what they write. They outlive the editor
 * screen: leaving a page or the screen never drops a change, and a write that fails is tried again
 * until it lands, so text typed on a full disk reaches it once there is room.
 */
export class PendingWrites {
  private readonly entries = new Map<string, Entry>();
  private readonly listeners = new Set<() => void>();
  private failing = false;

  /**
   * Makes `source` the key's next change. With a `delay` it is written once no further change has
   * come for that long, and with a `longest` wait also once that long has passed since the first
   * change not yet written, however many came since; without either it waits for a flush.
   */
  change(key: string, target: WriteTarget, source: () => unknown, delay?: number, longest?: number): void {
    const entry = this.entry(key, target);
    entry.target = target;
    entry.source = source;
    clearTimeout(entry.pause);
    entry.pause = delay === undefined ? undefined : setTimeout(() => void this.flushEntry(entry), delay);
    if (longest !== undefined && entry.deadline === undefined) {
      entry.deadline = setTimeout(() => void this.flushEntry(entry), longest);
    }
  }

  /** Writes the key's change now, or every key's; settles when those writes have ended. */
  async flush(key?: string): Promise<void> {
    const entries = key === undefined ? [...this.entries.values()] : [this.entries.get(key)];
    await Promise.all(entries.map((entry) => (entry ? this.flushEntry(entry) : undefined)));
  }

  /** The key's change that is not written yet, if there is one. */
  unsaved(key: string): { value: unknown } | undefined {
    const entry = this.entries.get(key);
    if (!entry?.source) return undefined;
    const value = entry.source();
    entry.source = () => value;
    return { value };
  }

  /** Settles once every write of the key asked for so far has ended, landed or not. */
  whenSaved(key: string): Promise<void> {
    return this.entries.get(key)?.chain ?? Promise.resolve();
  }

  /**
   * The changes not written yet (after a flush: those whose writes failed), and why the last write
   * that failed did, if one did.
   */
  unwritten(): UnwrittenChanges {
    let count = 0;
    let failed = 0;
    let reason: string | null = null;
    for (const entry of this.entries.values()) {
      if (entry.source === null) continue;
      count += 1;
      if (entry.failed) failed += 1;
      reason ??= entry.reason;
    }
    return { count, failed, reason };
  }

  /** Whether a change could not be written and is still waiting to be. */
  readonly isFailing = (): boolean => this.failing;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private entry(key: string, target: WriteTarget): Entry {
    let entry = this.entries.get(key);
    if (!entry) {
      entry = {
        target,
        source: null,
        failed: false,
        reason: null,
        chain: Promise.resolve(),
        retryDelay: FIRST_RETRY_MS,
      };
      this.entries.set(key, entry);
    }
    return entry;
  }

  private flushEntry(entry: Entry): Promise<void> {
    clearTimeout(entry.pause);
    entry.pause = undefined;
    clearTimeout(entry.deadline);
    entry.deadline = undefined;
    clearTimeout(entry.retry);
    entry.retry = undefined;
    if (entry.source) entry.chain = entry.chain.then(() => this.attempt(entry));
    return entry.chain;
  }

  private async attempt(entry: Entry): Promise<void> {
    const source = entry.source;
    if (!source) return;
    entry.source = null;
    try {
      await entry.target.write(source());
      if (!entry.source) entry.failed = false;
      entry.reason = null;
      entry.retryDelay = FIRST_RETRY_MS;
      // A write that lands says there is room again: the changes still waiting go now.
      for (const other of this.entries.values()) {
        if (other.retry !== undefined) void this.flushEntry(other);
      }
    } catch (error) {
      console.error(entry.target.failure, error);
      // Kept unless a newer change has come meanwhile, and tried again after a while.
      entry.source ??= source;
      entry.failed = true;
      entry.reason = failureReason(error);
      entry.retry = setTimeout(() => void this.flushEntry(entry), entry.retryDelay);
      entry.retryDelay = Math.min(entry.retryDelay * 2, LONGEST_RETRY_MS);
    }
    this.update();
  }

  private update(): void {
    const failing = [...this.entries.values()].some((entry) => entry.failed && entry.source !== null);
    if (failing === this.failing) return;
    this.failing = failing;
    for (const listener of this.listeners) listener();
  }
}

const books = new Map<string, PendingWrites>();
const everyBookListeners = new Set<() => void>();

/** The pending writes of the book, the same for as long as the page lives. */
export function pendingWrites(bookId: string): PendingWrites {
  let writes = books.get(bookId);
  if (!writes) {
    writes = new PendingWrites();
    writes.subscribe(() => everyBookListeners.forEach((listener) => listener()));
    books.set(bookId, writes);
  }
  return writes;
}

/** The writes of all books together, for screens that show no one book (the library). */
export const everyBook = {
  /** Whether a change of any book could not be written and is still waiting to be. */
  isFailing: (): boolean => [...books.values()].some((writes) => writes.isFailing()),
  subscribe(listener: () => void): () => void {
    everyBookListeners.add(listener);
    return () => everyBookListeners.delete(listener);
  },
};

/** What a flush of every book left unwritten: how many changes, and why the last failed write did. */
export interface FlushReport {
  unwritten: number;
  reason: string | null;
}

declare global {
  interface Window {
    /** Called by the desktop program before its window goes; it waits (a while) for the result. */
    tomeweaveFlush?: () => Promise<FlushReport>;
  }
}

/**
 * Writes every book's pending changes, and again those that came while they were written, until
 * only changes whose writes failed are left.
 */
export async function flushEvery(): Promise<FlushReport> {
  for (;;) {
    await Promise.all([...books.values()].map((writes) => writes.flush()));
    const left = [...books.values()].map((writes) => writes.unwritten());
    if (left.every(({ count, failed }) => count === failed)) {
      return {
        unwritten: left.reduce((sum, { count }) => sum + count, 0),
        reason: left.find(({ reason }) => reason !== null)?.reason ?? null,
      };
    }
  }
}

// A page going away or out of sight may not come back: what is pending is written at once.
function flushAll(): void {
  void flushEvery();
}

window.tomeweaveFlush = flushEvery;

window.addEventListener('pagehide', flushAll);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') flushAll();
});
