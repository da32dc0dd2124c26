import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';
import { createDefaultStructure } from '../storage/defaultOutline';
import { ProjectManager } from '../storage/ProjectManager';
import type { ProjectStructure, StructureItem, StructureItemType } from '../storage/types';
import { addItem, changeItem, newItem, normaliseOutline, type RawOutline, type Section } from './outline';
import { pendingWrites, type WriteTarget } from './pendingWrites';

/** The second write of the outline, after the last change, catches up on writes that overlapped. */
export const OUTLINE_REWRITE_MS = 2000;

export const OUTLINE_UNREADABLE =
  "This book's outline could not be read, nor its backup copy. Its files have been left as they are.";

const OUTLINE_KEY = 'outline';

export type OutlineStatus = 'loading' | 'ready' | 'unreadable';

export interface Outline {
  status: OutlineStatus;
  structure: ProjectStructure;
  add(type: StructureItemType, title: string, where: Section | { partId: string }): StructureItem;
  rename(id: string, title: string): void;
  setContent(id: string, content: string): void;
  /** Writes a pending second write at once; settles when the outline's writes have ended. */
  flush(): Promise<void>;
}

const EMPTY: ProjectStructure = { front: [], body: [], back: [], research: [] };

function reportSkipped(value: unknown, reason: string): void {
  console.warn(`Leaving an outline item out of the sidebar because ${reason}:`, value);
}

/**
 * One book's outline: loaded once, shown normalised, and written whole on every change, at once and
 * again after a pause. Nothing is written before the writer changes something.
 */
export function useOutline(bookId: string): Outline {
  const { alert } = useModal();
  const [status, setStatus] = useState<OutlineStatus>('loading');
  const [structure, setStructure] = useState<ProjectStructure>(EMPTY);
  const raw = useRef<RawOutline | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const writes = pendingWrites(bookId);
  const target = useMemo<WriteTarget>(
    () => ({
      write: (outline) => ProjectManager.saveStructure(bookId, outline as ProjectStructure),
      failure: 'Failed to save the outline:',
    }),
    [bookId],
  );

  // One write at a time; changes made meanwhile share the one write queued behind it, which takes
  // the outline as it is when it starts. A write that fails is tried again until it lands.
  const write = useCallback(() => {
    const current = raw.current;
    if (!current) return Promise.resolve();
    writes.change(OUTLINE_KEY, target, () => current);
    return writes.flush(OUTLINE_KEY);
  }, [writes, target]);

  const flush = useCallback(() => {
    if (timer.current === undefined) return writes.whenSaved(OUTLINE_KEY);
    clearTimeout(timer.current);
    timer.current = undefined;
    return write();
  }, [writes, write]);

  useEffect(() => {
    let live = true;
    const fail = (message: string) => {
      setStatus('unreadable');
      void alert(message, { title: 'Error', variant: 'danger' });
    };
    // Shown in one pass rather than in slices between frames, so the open item's text starts
    // loading as soon as the outline is on screen, however long the outline.
    const show = (shown: ProjectStructure) =>
      flushSync(() => {
        setStructure(shown);
        setStatus('ready');
      });
    (async () => {
      try {
        // An outline change that has not landed yet is newer than the file: it is what the writer saw.
        await writes.whenSaved(OUTLINE_KEY);
        const unsaved = writes.unsaved(OUTLINE_KEY);
        if (!live) return;
        if (unsaved) {
          raw.current = unsaved.value as RawOutline;
          show(normaliseOutline(raw.current));
          return;
        }
        const stored = await ProjectManager.loadStructure(bookId);
        if (!live) return;
        if (stored !== null) {
          raw.current = stored as unknown as RawOutline;
          show(normaliseOutline(raw.current, reportSkipped));
          return;
        }
        if (await ProjectManager.structureFileExists(bookId)) {
          if (live) fail(OUTLINE_UNREADABLE);
          return;
        }
        if (!live) return;
        const created = createDefaultStructure();
        raw.current = created as unknown as RawOutline;
        show(created);
        void write();
      } catch (error) {
        if (live) fail('Failed to load book: ' + errorMessage(error));
      }
    })();
    return () => {
      live = false;
    };
  }, [bookId, alert, write, writes]);

  useEffect(() => () => void flush(), [flush]);

  const change = useCallback(
    (next: (current: RawOutline) => RawOutline) => {
      if (!raw.current) return;
      raw.current = next(raw.current);
      setStructure(normaliseOutline(raw.current));
      void write();
      clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = undefined;
        void write();
      }, OUTLINE_REWRITE_MS);
    },
    [write],
  );

  return useMemo(
    () => ({
      status,
      structure,
      add(type, title, where) {
        const item = newItem(type, title);
        change((current) => addItem(current, item, where));
        return item;
      },
      rename(id, title) {
        change((current) => changeItem(current, id, (item) => ({ ...item, title })));
      },
      setContent(id, content) {
        change((current) => changeItem(current, id, (item) => ({ ...item, content })));
      },
      flush,
    }),
    [status, structure, change, flush],
  );
}
