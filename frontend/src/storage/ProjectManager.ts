import { invoke } from '../ipc/invoke';
import { FileStorage, type FileForEditing } from './FileStorage';
import { createDefaultStructure, manuscriptItems } from './defaultOutline';
import {
  asIndexList,
  COVER_COLORS,
  DEFAULT_AUTHOR,
  DEFAULT_TITLE,
  isIndexList,
  listedRecords,
  storedDirName,
  toBookRecord,
  type StoredRecord,
} from './libraryIndex';
import {
  bookDir,
  CONTENT_DIR,
  isPlainName,
  itemFile,
  LIBRARY_INDEX,
  newDirName,
  STRUCTURE_FILE,
} from './paths';
import type { BookRecord, ItemContent, ProjectStructure } from './types';

export { DEFAULT_AUTHOR, DEFAULT_TITLE };
export const BOOK_NOT_FOUND = 'Book not found in index';

export interface BookChanges {
  title: string;
  subtitle: string;
}

function isStructure(value: unknown): value is ProjectStructure {
  if (typeof value !== 'object' || value === null) return false;
  const s = value as Partial<ProjectStructure>;
  return Array.isArray(s.front) && Array.isArray(s.body) && Array.isArray(s.back);
}

async function findBook(bookId: string): Promise<BookRecord> {
  const book = (await ProjectManager.listBooks()).find((b) => b.id === bookId);
  if (!book) throw new Error(BOOK_NOT_FOUND);
  return book;
}

const fileName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/** An item's content as the editor opens it; a damaged file's copy is named in the book's folder. */
export type OpenedContent = FileForEditing;

function pickCoverColor(): string {
  return COVER_COLORS[Math.floor(Math.random() * COVER_COLORS.length)];
}

/** The record's two times of its last change, both from one clock reading. */
function editedAt(now: number): Pick<BookRecord, 'lastModified' | 'lastEdited'> {
  return { lastModified: now, lastEdited: new Date(now).toISOString() };
}

/**
 * Changes the book's stored record itself: its other members, also those of a type the screens
 * cannot show, and their order stay as they were, and so do the other entries.
 */
function updateRecord(bookId: string, change: (stored: StoredRecord) => StoredRecord): Promise<BookRecord> {
  return FileStorage.updateJson(LIBRARY_INDEX, isIndexList, (current) => {
    const list = asIndexList(current);
    const stored = listedRecords(list).find((b) => b.id === bookId);
    if (!stored) throw new Error(BOOK_NOT_FOUND);
    const updated = change(stored);
    const value = list.map((entry) => (entry === stored ? updated : entry));
    return { value, result: toBookRecord(updated) };
  });
}

/** How often at most the writing of a book's pages is noted in its record. */
const EDIT_NOTE_INTERVAL_MS = 60_000;

// When each book's writing was last noted in its record, in this page's life.
const editsNoted = new Map<string, number>();

/** The library: books, their outlines and the content of their items, all as files. */
export class ProjectManager {
  static async listBooks(): Promise<BookRecord[]> {
    const list = asIndexList(await FileStorage.readJson(LIBRARY_INDEX, isIndexList));
    return listedRecords(list).map(toBookRecord);
  }

  static async createBook(title?: string, subtitle = ''): Promise<BookRecord> {
    const id = crypto.randomUUID();
    const bookTitle = title?.trim() || DEFAULT_TITLE;
    const now = Date.now();
    const book: BookRecord = {
      id,
      title: bookTitle,
      subtitle: subtitle.trim(),
      author: DEFAULT_AUTHOR,
      coverColor: pickCoverColor(),
      lastModified: now,
      dirName: newDirName(id, bookTitle),
      lastEdited: new Date(now).toISOString(),
    };
    const dir = bookDir(book);
    const structure = createDefaultStructure();
    let madeDir = false;
    try {
      // The folder is complete before the index names it, so a listed book always has its files.
      await FileStorage.ensureDir(dir);
      madeDir = true;
      await FileStorage.writeJson(`${dir}/${STRUCTURE_FILE}`, structure, isStructure);
      for (const item of manuscriptItems(structure)) {
        await FileStorage.writeJson(itemFile(dir, item.id), '');
      }
      await FileStorage.updateJson(LIBRARY_INDEX, isIndexList, (current) => ({
        value: [...asIndexList(current), book],
        result: undefined,
      }));
    } catch (error) {
      // No index entry names the new folder: take it away, so the failure leaves nothing behind.
      if (madeDir) await FileStorage.removeDir(dir).catch(() => undefined);
      throw error;
    }
    return book;
  }

  /** Changes the title and subtitle of the stored record. */
  static async updateBook(bookId: string, changes: BookChanges): Promise<BookRecord> {
    return updateRecord(bookId, (stored) => ({
      ...stored,
      title: changes.title.trim() || DEFAULT_TITLE,
      subtitle: changes.subtitle.trim(),
      ...editedAt(Date.now()),
      // An older record finds its folder by its title: keep that folder before the title changes.
      dirName: storedDirName(stored),
    }));
  }

  /**
   * Notes in the book's stored record that its pages were written now, at most once a minute a
   * book: a minute after the last note the next write is noted again. A note that fails is tried
   * again with the next write.
   */
  static async noteEdited(bookId: string): Promise<void> {
    const now = Date.now();
    const last = editsNoted.get(bookId);
    if (last !== undefined && now - last < EDIT_NOTE_INTERVAL_MS) return;
    editsNoted.set(bookId, now);
    try {
      await updateRecord(bookId, (stored) => ({ ...stored, ...editedAt(now) }));
    } catch (error) {
      if (editsNoted.get(bookId) === now) editsNoted.delete(bookId);
      throw error;
    }
  }

  /** The stored outline, or null when there is none that can be read. */
  static async loadStructure(bookId: string): Promise<ProjectStructure | null> {
    const dir = bookDir(await findBook(bookId));
    const value = await FileStorage.readJson(`${dir}/${STRUCTURE_FILE}`, isStructure);
    return isStructure(value) ? value : null;
  }

  static async saveStructure(bookId: string, structure: ProjectStructure): Promise<void> {
    const dir = bookDir(await findBook(bookId));
    await FileStorage.ensureDir(dir);
    await FileStorage.writeJson(`${dir}/${STRUCTURE_FILE}`, structure, isStructure);
  }

  /**
   * Whether an item with this id can have a content file: an id that is no plain file name would
   * name another file, or none, so such an item's content is neither read nor written.
   */
  static hasContentFile(itemId: string): boolean {
    return isPlainName(itemId);
  }

  /**
   * Keeps the text (the item's content as stored) in a copy beside its file, which no write of the
   * item replaces, and gives the copy's file name. The same text kept again gives the same copy.
   */
  static async keepContentCopy(bookId: string, itemId: string, text: string): Promise<string> {
    return fileName(await FileStorage.keepCopy(itemFile(bookDir(await findBook(bookId)), itemId), text));
  }

  /**
   * The item's content as the editor opens it: what `loadContent` gives, with the text it was read
   * from, and, when the item's file is there but cannot be read, the name of the copy of it kept
   * beside it before anything replaces it (or why none could be kept).
   */
  static async openContent(bookId: string, itemId: string): Promise<OpenedContent> {
    const opened = await FileStorage.readForEditing(itemFile(bookDir(await findBook(bookId)), itemId));
    const { damaged } = opened;
    return { ...opened, damaged: damaged && 'copy' in damaged ? { copy: fileName(damaged.copy) } : damaged };
  }

  /** The item's stored value, else its backup's, else null. */
  static async loadContent(bookId: string, itemId: string): Promise<ItemContent> {
    const book = await findBook(bookId);
    let path: string;
    try {
      path = itemFile(bookDir(book), itemId);
    } catch (error) {
      console.warn('Refusing to read item content:', error);
      return null;
    }
    return FileStorage.readJson(path);
  }

  static async saveContent(bookId: string, itemId: string, content: ItemContent): Promise<void> {
    const dir = bookDir(await findBook(bookId));
    await FileStorage.ensureDir(dir);
    await FileStorage.writeJson(itemFile(dir, itemId), content);
  }

  /** Makes sure the library's folders exist; run once at start-up. */
  static async prepareLibrary(): Promise<void> {
    await FileStorage.ensureDir(CONTENT_DIR);
  }

  /** Adds the address to the mailing list; the host sends it on exactly as given. */
  static async subscribeNewsletter(email: string): Promise<void> {
    try {
      await invoke('subscribe_newsletter', { args: { email } });
    } catch (reason) {
      console.error('Brevo subscription error:', reason);
      throw new Error((reason == null ? '' : String(reason)) || 'Failed to subscribe');
    }
  }

  /** Whether the book has an outline file or its backup: tells a damaged outline from a missing one. */
  static async structureFileExists(bookId: string): Promise<boolean> {
    return FileStorage.existsWithBackup(`${bookDir(await findBook(bookId))}/${STRUCTURE_FILE}`);
  }
}
