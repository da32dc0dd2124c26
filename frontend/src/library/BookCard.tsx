import { Pencil } from 'lucide-react';
import { DEFAULT_AUTHOR } from '../storage/ProjectManager';
import type { BookRecord } from '../storage/types';
import { lastEditedText } from './formatDate';

interface Props {
  book: BookRecord;
  onOpen: (book: BookRecord) => void;
  onEdit: (book: BookRecord) => void;
}

export function BookCard({ book, onOpen, onEdit }: Props) {
  return (
    <article className="book-card" data-book-id={book.id}>
      <button
        type="button"
        className="book-card-open"
        aria-label={`Open ${book.title}`}
        title={book.title}
        onClick={() => onOpen(book)}
      >
        <div className="book-cover" style={{ backgroundColor: book.coverColor || 'var(--accent-color)' }}>
          <span className="book-cover-title clamp-3">{book.title}</span>
        </div>
        <div className="book-card-text">
          <h2 className="book-title clamp-2">{book.title}</h2>
          {book.subtitle && <p className="book-subtitle clamp-1">{book.subtitle}</p>}
          <p className="book-author clamp-1">{book.author || DEFAULT_AUTHOR}</p>
          <p className="book-edited">Last edited {lastEditedText(book)}</p>
        </div>
      </button>
      <button
        type="button"
        className="icon-button book-card-edit"
        title="Edit title and subtitle"
        aria-label={`Edit ${book.title}`}
        onClick={() => onEdit(book)}
      >
        <Pencil size={16} aria-hidden="true" />
      </button>
    </article>
  );
}
