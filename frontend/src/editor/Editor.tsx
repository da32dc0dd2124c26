import { ArrowLeft } from 'lucide-react';
import type { EditorProps } from './types';

/** The editor screen of one book. */
export default function Editor({ book, onBack }: EditorProps) {
  return (
    <div className="editor-screen">
      <header className="editor-header">
        <button type="button" className="button button-ghost" onClick={onBack}>
          <ArrowLeft size={16} aria-hidden="true" />
          Back to Library
        </button>
        <h1 className="editor-title">{book.title}</h1>
      </header>
    </div>
  );
}
