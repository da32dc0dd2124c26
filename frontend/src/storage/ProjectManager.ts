import * as fs from '../ipc/fs';
import { FileStorage } from './FileStorage';
import { createDefaultStructure, manuscriptItems } from './defaultOutline';
import { BACKUP_SUFFIX, bookDir, CONTENT_DIR, itemFile, LIBRARY_INDEX, newDirName, STRUCTURE_FILE } from './paths';
import type { BookRecord, ItemContent, ProjectStructure } from './types';

export const DEFAULT_TITLE = 'Untitled Book';
export const DEFAULT_AUTHOR = 'Unknown Author';
export const BOOK_NOT_FOUND = 'Book not found in index';

const COVER_COLORS = ['#b45309', '#0f766e', '#4338ca', '#be123c', '#15803d', '#7c3aed', '#0369a1'];

export interface BookChanges {
  title: string;
  subtitle: string;
}

function isBookRecord(value: unknown): value is BookRecord {
  return typeof value === 'object' && value !== null && typeof (value as BookRecord).id === 'string';
}

// An index that parses but is not a list of records counts as unreadable, so its backup is tried.
function isIndex(value: unknown): value is BookRecord[] {
  return Array.isArray(value) && value.every(isBookRecord);
}

function isStructure(value: unknown): value is ProjectStructure {
  if (typeof value !== 'object' || value === null) return false;
  const s = value as Partial<ProjectStructure>;
  return Array.isArray(s.front) && Array.isArray(s.body) && Array.isArray(s.back);
}

function asIndex(value: unknown): BookRecord[] {
  return isIndex(value) ? value : [];
}

async function findBook(bookId: string): Promise<BookRecord> {
  const book = (await ProjectManager.listBooks()).find((b) => b.id === bookId);
  if (!book) throw new Error(BOOK_NOT_FOUND);
  return book;
}

function pickCoverColor(): string {
  return COVER_COLORS[Math.floor(Math.random() * COVER_COLORS.length)];
}

/** The library: books, their outlines and the content of their items, all as files. */
export class ProjectManager {
  static async listBooks(): Promise<BookRecord[]> {
    return asIndex(await FileStorage.readJson(LIBRARY_INDEX, isIndex));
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
    // The folder is complete before the index names it, so a listed book always has its files.
    await FileStorage.ensureDir(dir);
    await FileStorage.writeJson(`${dir}/${STRUCTURE_FILE}`, structure);
    for (const item of manuscriptItems(structure)) {
      await FileStorage.writeJson(itemFile(dir, item.id), '');
    }
    await FileStorage.updateJson(LIBRARY_INDEX, isIndex, (current) => ({
      value: [...asIndex(current), book],
      result: undefined,
    }));
    return book;
  }

  static async updateBook(bookId: string, changes: BookChanges): Promise<BookRecord> {
    return FileStorage.updateJson(LIBRARY_INDEX, isIndex, (current) => {
      const books = asIndex(current);
      const index = books.findIndex((b) => b.id === bookId);
      if (index < 0) throw new Error(BOOK_NOT_FOUND);
      const now = Date.now();
      const updated: BookRecord = {
        ...books[index],
        title: changes.title.trim() || DEFAULT_TITLE,
        subtitle: changes.subtitle.trim(),
        lastModified: now,
        lastEdited: new Date(now).toISOString(),
      };
      return { value: books.map((b, i) => (i === index ? updated : b)), result: updated };
    });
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
    await FileStorage.writeJson(`${dir}/${STRUCTURE_FILE}`, structure);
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

  /**
   * Whether the book has an outline file or its backup, to tell a damaged outline from a missing one
   * when `loadStructure` gives null. An existence test that fails counts as present, so a caller
   * never creates an outline over a file it could not see.
   */
  static async structureFileExists(bookId: string): Promise<boolean> {
    const path = `${bookDir(await findBook(bookId))}/${STRUCTURE_FILE}`;
    for (const candidate of [path, path + BACKUP_SUFFIX]) {
      try {
        if (await fs.exists(candidate, { baseDir: fs.BaseDirectory.AppData })) return true;
      } catch (error) {
        console.warn(`Could not tell whether ${candidate} exists:`, error);
        return true;
      }
    }
    return false;
  }
}
