import { ArrowLeft } from 'lucide-react';
import { NewsletterPrompt } from '../newsletter/NewsletterPrompt';
import type { EditorProps } from './types';

/** The editor screen of one book: the sidebar at the left, the main column taking the rest. */
export default function Editor({ book, onBack }: EditorProps) {
  return (
    <div className="editor-screen">
      <aside className="editor-sidebar" aria-label="Manuscript" />
      <div className="editor-main">
        <NewsletterPrompt />
        <header className="editor-header">
          <button type="button" className="button button-ghost" onClick={onBack}>
            <ArrowLeft size={16} aria-hidden="true" />
            Back to Library
          </button>
          <h1 className="editor-title">{book.title}</h1>
        </header>
      </div>
    </div>
  );
}
