import { useEffect, useState } from 'react';
import { EditorContent, useEditor, type JSONContent } from '@tiptap/react';
import { errorMessage } from '../shell/errorMessage';
import { ProjectManager } from '../storage/ProjectManager';
import { manuscriptExtensions } from './extensions';
import { toEditorContent } from './itemContent';
import { Toolbar } from './Toolbar';
import type { Autosave } from './useAutosave';

interface Props {
  bookId: string;
  itemId: string;
  autosave: Pick<Autosave, 'schedule' | 'whenSaved'>;
}

type Loaded =
  | { kind: 'loading' }
  | { kind: 'ready'; content: JSONContent | string }
  | { kind: 'failed'; message: string };

/** The text of one item: loaded once its own pending writes have landed, saved after each pause in typing. */
export function RichTextEditor({ bookId, itemId, autosave }: Props) {
  const [loaded, setLoaded] = useState<Loaded>({ kind: 'loading' });
  const { schedule, whenSaved } = autosave;

  useEffect(() => {
    let live = true;
    whenSaved(itemId)
      .then(() => ProjectManager.loadContent(bookId, itemId))
      .then(
        (stored) => live && setLoaded({ kind: 'ready', content: toEditorContent(stored) }),
        (error) => live && setLoaded({ kind: 'failed', message: errorMessage(error) }),
      );
    return () => {
      live = false;
    };
  }, [bookId, itemId, whenSaved]);

  if (loaded.kind === 'loading') return <div className="editor-placeholder">Loading...</div>;
  if (loaded.kind === 'failed') {
    return <div className="editor-placeholder">This page could not be opened: {loaded.message}</div>;
  }
  return (
    <DocumentEditor
      initial={loaded.content}
      // The document is immutable: holding it costs nothing, and its JSON is made only when it is written.
      onChange={(doc) => schedule(itemId, () => doc.toJSON())}
    />
  );
}

interface DocumentProps {
  initial: JSONContent | string;
  onChange: (doc: { toJSON(): unknown }) => void;
}

function DocumentEditor({ initial, onChange }: DocumentProps) {
  const editor = useEditor({
    extensions: manuscriptExtensions,
    content: initial,
    editorProps: {
      attributes: {
        class: 'manuscript',
        'aria-label': 'Manuscript text',
        role: 'textbox',
        'aria-multiline': 'true',
      },
    },
    onUpdate: ({ editor: e }) => onChange(e.state.doc),
  });

  return (
    <div className="rich-text-editor">
      <Toolbar editor={editor} />
      <div className="editor-scroll">
        <div className="editor-page">
          <EditorContent editor={editor} />
        </div>
      </div>
    </div>
  );
}
