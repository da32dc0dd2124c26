import { useCallback, useEffect, useMemo, useSyncExternalStore } from 'react';
import { ProjectManager } from '../storage/ProjectManager';
import { pendingWrites, type WriteTarget } from './pendingWrites';

export const AUTOSAVE_DELAY_MS = 500;
/** Steady typing never pauses for the delay: it is written at least this often all the same. */
export const AUTOSAVE_LONGEST_WAIT_MS = 2000;

/** The content to write, read only when the write starts, so a keystroke costs nothing to save. */
export type ContentSource = () => unknown;

export interface Autosave {
  /** True while a change of the book, its outline's included, could not be written and waits to be. */
  failed: boolean;
  /**
   * Writes the item's content once no further change has come for the autosave delay, and at the
   * latest the longest wait after the first change not yet written.
   */
  schedule(itemId: string, source: ContentSource): void;
  /** Writes the item's content at once. */
  saveNow(itemId: string, content: unknown): Promise<void>;
  /** Writes the item's pending change, or every pending change of the book, at once. */
  flush(itemId?: string): Promise<void>;
  /** Settles once every write of the item asked for so far has ended. */
  whenSaved(itemId: string): Promise<void>;
  /** The item's content that is not written yet, if there is any: what the writer saw last. */
  unsaved(itemId: string): { value: unknown } | undefined;
}

const itemKey = (itemId: string) => `item:${itemId}`;

/**
 * Item content writes of one book, each keyed by the item's id, so a write always takes the content
 * of the item it is for. Pending ones are written at once when the screen goes away.
 */
export function useAutosave(bookId: string): Autosave {
  const writes = pendingWrites(bookId);
  const failed = useSyncExternalStore(writes.subscribe, writes.isFailing);

  const target = useCallback(
    (itemId: string): WriteTarget => ({
      async write(content) {
        await ProjectManager.saveContent(bookId, itemId, content);
        // The library's "Last edited" follows the writing; the page is saved whether or not it does.
        await ProjectManager.noteEdited(bookId).catch((error: unknown) =>
          console.error(`Could not note the writing of book ${bookId} in the library:`, error),
        );
      },
      failure: `Autosave of item ${itemId} failed:`,
    }),
    [bookId],
  );

  const schedule = useCallback(
    (itemId: string, source: ContentSource) =>
      writes.change(itemKey(itemId), target(itemId), source, AUTOSAVE_DELAY_MS, AUTOSAVE_LONGEST_WAIT_MS),
    [writes, target],
  );

  const saveNow = useCallback(
    (itemId: string, content: unknown) => {
      writes.change(itemKey(itemId), target(itemId), () => content);
      return writes.flush(itemKey(itemId));
    },
    [writes, target],
  );

  const flush = useCallback(
    (itemId?: string) => writes.flush(itemId === undefined ? undefined : itemKey(itemId)),
    [writes],
  );

  const whenSaved = useCallback((itemId: string) => writes.whenSaved(itemKey(itemId)), [writes]);
  const unsaved = useCallback((itemId: string) => writes.unsaved(itemKey(itemId)), [writes]);

  useEffect(() => () => void writes.flush(), [writes]);

  return useMemo(
    () => ({ failed, schedule, saveNow, flush, whenSaved, unsaved }),
    [failed, schedule, saveNow, flush, whenSaved, unsaved],
  );
}
