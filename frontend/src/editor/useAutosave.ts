import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ProjectManager } from '../storage/ProjectManager';

export const AUTOSAVE_DELAY_MS = 500;

/** The content to write, read only when the write starts, so a keystroke costs nothing to save. */
export type ContentSource = () => unknown;

// One item's saves. Each item has its own slot, so a write always takes the content of the item
// it is for, and writes of one item follow one another in order.
interface Slot {
  source: ContentSource | null;
  timer?: ReturnType<typeof setTimeout>;
  chain: Promise<void>;
}

export interface Autosave {
  /** True from a failed save until a later one succeeds. */
  failed: boolean;
  /** Writes the item's content once no further change has come for the autosave delay. */
  schedule(itemId: string, source: ContentSource): void;
  /** Writes the item's content at once. */
  saveNow(itemId: string, content: unknown): Promise<void>;
  /** Writes the item's pending change, or every item's, at once. */
  flush(itemId?: string): Promise<void>;
  /** Settles once every write of the item asked for so far has ended. */
  whenSaved(itemId: string): Promise<void>;
}

/**
 * Item content writes of one book, each keyed by the item's id; pending ones are written at once when
 * the page is hidden or the screen goes away.
 */
export function useAutosave(bookId: string): Autosave {
  const slots = useRef(new Map<string, Slot>());
  const [failed, setFailed] = useState(false);

  const slot = useCallback((itemId: string) => {
    let found = slots.current.get(itemId);
    if (!found) {
      found = { source: null, chain: Promise.resolve() };
      slots.current.set(itemId, found);
    }
    return found;
  }, []);

  const write = useCallback(
    async (itemId: string, entry: Slot) => {
      const source = entry.source;
      if (!source) return;
      entry.source = null;
      try {
        await ProjectManager.saveContent(bookId, itemId, source());
        setFailed(false);
      } catch (error) {
        console.error(`Autosave of item ${itemId} failed:`, error);
        // Kept for the next flush unless a newer change has replaced it.
        entry.source ??= source;
        setFailed(true);
      }
    },
    [bookId],
  );

  const flushOne = useCallback(
    (itemId: string) => {
      const entry = slot(itemId);
      clearTimeout(entry.timer);
      entry.timer = undefined;
      if (entry.source) entry.chain = entry.chain.then(() => write(itemId, entry));
      return entry.chain;
    },
    [slot, write],
  );

  const flush = useCallback(
    async (itemId?: string) => {
      const ids = itemId === undefined ? [...slots.current.keys()] : [itemId];
      await Promise.all(ids.map(flushOne));
    },
    [flushOne],
  );

  const schedule = useCallback(
    (itemId: string, source: ContentSource) => {
      const entry = slot(itemId);
      entry.source = source;
      clearTimeout(entry.timer);
      entry.timer = setTimeout(() => void flushOne(itemId), AUTOSAVE_DELAY_MS);
    },
    [slot, flushOne],
  );

  const saveNow = useCallback(
    (itemId: string, content: unknown) => {
      slot(itemId).source = () => content;
      return flushOne(itemId);
    },
    [slot, flushOne],
  );

  const whenSaved = useCallback((itemId: string) => slot(itemId).chain, [slot]);

  useEffect(() => {
    const onHide = () => void flush();
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') void flush();
    };
    window.addEventListener('pagehide', onHide);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('pagehide', onHide);
      document.removeEventListener('visibilitychange', onVisibility);
      void flush();
    };
  }, [flush]);

  return useMemo(
    () => ({ failed, schedule, saveNow, flush, whenSaved }),
    [failed, schedule, saveNow, flush, whenSaved],
  );
}
