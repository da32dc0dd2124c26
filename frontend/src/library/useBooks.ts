import { useCallback, useEffect, useState } from 'react';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';
import { ProjectManager } from '../storage/ProjectManager';
import type { BookRecord } from '../storage/types';

function newestFirst(a: BookRecord, b: BookRecord): number {
  return (b.lastModified ?? 0) - (a.lastModified ?? 0);
}

/** The library's books, newest first, with a way to read them again. */
export function useBooks(): { books: BookRecord[] | null; reload: () => Promise<void> } {
  const { alert } = useModal();
  const [books, setBooks] = useState<BookRecord[] | null>(null);

  const reload = useCallback(async () => {
    try {
      setBooks([...(await ProjectManager.listBooks())].sort(newestFirst));
    } catch (error) {
      setBooks([]);
      void alert('Failed to load books: ' + errorMessage(error), { title: 'Library', variant: 'danger' });
    }
  }, [alert]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return { books, reload };
}
