import { useState, useSyncExternalStore } from 'react';
import { Plus, Settings } from 'lucide-react';
import { NotSaved } from '../editor/NotSaved';
import { everyBook } from '../editor/pendingWrites';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';
import { ProjectManager } from '../storage/ProjectManager';
import type { BookRecord } from '../storage/types';
import { BookCard } from './BookCard';
import { BookForm, type BookFormValues } from './BookForm';
import { SettingsDrawer } from './SettingsDrawer';
import { useBooks } from './useBooks';

type Form = { kind: 'create' } | { kind: 'edit'; book: BookRecord } | null;

interface Props {
  onOpenBook: (book: BookRecord) => void;
}

/** The library screen: every book as a card, with creating, editing and opening. */
export function BookList({ onOpenBook }: Props) {
  const { alert } = useModal();
  const { books, reload } = useBooks();
  const [form, setForm] = useState<Form>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  // The writes of a book left with changes that could not be written go on after its editor.
  const notSaved = useSyncExternalStore(everyBook.subscribe, everyBook.isFailing);

  const create = async ({ title, subtitle }: BookFormValues) => {
    try {
      await ProjectManager.createBook(title, subtitle);
      setForm(null);
      await reload();
    } catch (error) {
      await alert('Failed to create book: ' + errorMessage(error), { title: 'Error', variant: 'danger' });
    }
  };

  const save = (book: BookRecord) => async (values: BookFormValues) => {
    try {
      await ProjectManager.updateBook(book.id, values);
      setForm(null);
      await reload();
    } catch (error) {
      await alert('Failed to save book: ' + errorMessage(error), { title: 'Error', variant: 'danger' });
    }
  };

  return (
    <div className="library-screen">
      <header className="library-header">
        <h1>My Library</h1>
        <div className="library-actions">
          {notSaved && <NotSaved />}
          <button type="button" className="button button-primary" onClick={() => setForm({ kind: 'create' })}>
            <Plus size={16} aria-hidden="true" />
            New Book
          </button>
          <button
            type="button"
            className="icon-button icon-button-round"
            title="Settings"
            aria-label="Settings"
            onClick={() => setSettingsOpen(true)}
          >
            <Settings size={18} aria-hidden="true" />
          </button>
        </div>
      </header>

      <main className="library-body">
        {books === null ? null : books.length === 0 ? (
          <p className="library-empty">No books yet. Create your first book to start writing.</p>
        ) : (
          <div className="book-grid">
            {books.map((book) => (
              <BookCard
                key={book.id}
                book={book}
                onOpen={onOpenBook}
                onEdit={(b) => setForm({ kind: 'edit', book: b })}
              />
            ))}
          </div>
        )}
      </main>

      {form?.kind === 'create' && (
        <BookForm
          heading="New Book"
          submitLabel="Create Book"
          onSubmit={create}
          onCancel={() => setForm(null)}
        />
      )}
      {form?.kind === 'edit' && (
        <BookForm
          heading="Edit Book"
          submitLabel="Save"
          initial={{ title: form.book.title, subtitle: form.book.subtitle ?? '' }}
          onSubmit={save(form.book)}
          onCancel={() => setForm(null)}
        />
      )}
      {settingsOpen && <SettingsDrawer onClose={() => setSettingsOpen(false)} />}
    </div>
  );
}
