import { useEffect, useState } from 'react';
import { EditorContent, useEditor, type JSONContent } from '@tiptap/react';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';
import { ProjectManager } from '../storage/ProjectManager';
import { manuscriptExtensions } from './extensions';
import { toEditorContent } from './itemContent';
import { Toolbar } from './Toolbar';
import type { Autosave } from './useAutosave';

interface Props {
  bookId: string;
  itemId: string;
  autosave: Pick<Autosave, 'schedule' | 'whenSaved' | 'unsaved'>;
}

type Loaded =
  | { kind: 'loading' }
  | { kind: 'ready'; content: JSONContent }
  | { kind: 'failed'; message: string };

function keptMessage(lost: string[], kept: string): string {
  return (
    `The editor cannot show everything this page holds: ${lost.join('; ')}. It shows the rest, and ` +
    `keeps the page as it was stored, unchanged, in the file "${kept}" in the book's folder.`
  );
}

/**
 * The text of one item: loaded once its own pending writes have ended, saved after each pause in
 * typing. A change that could not be written yet is what opens, since it is newer than the file.
 */
export function RichTextEditor({ bookId, itemId, autosave }: Props) {
  const { alert } = useModal();
  const [loaded, setLoaded] = useState<Loaded>({ kind: 'loading' });
  const { schedule, whenSaved, unsaved } = autosave;

  useEffect(() => {
    let live = true;
    const open = async () => {
      await whenSaved(itemId);
      const pending = unsaved(itemId);
      const stored = pending ? pending.value : await ProjectManager.loadContent(bookId, itemId);
      const { content, lost } = toEditorContent(stored);
      // What the editor leaves out would be gone from the file with the first save: the page as
      // stored is kept in a copy of its own first, and the writer is told where.
      let kept: string | undefined;
      if (lost.length > 0) {
        try {
          kept = await ProjectManager.keepContentCopy(bookId, itemId, stored);
        } catch (error) {
          throw new Error(
            'the editor cannot show everything it holds, and a copy of it could not be kept: ' +
              errorMessage(error),
          );
        }
      }
      if (!live) return;
      setLoaded({ kind: 'ready', content });
      if (kept) void alert(keptMessage(lost, kept), { title: 'Page opened in part', variant: 'warning' });
    };
    open().catch((error) => live && setLoaded({ kind: 'failed', message: errorMessage(error) }));
    return () => {
      live = false;
    };
  }, [bookId, itemId, whenSaved, unsaved, alert]);

  if (loaded.kind === 'loading') return <div className="editor-placeholder">Loading...</div>;
  if (loaded.kind === 'failed') return <UnopenedPage reason={loaded.message} />;
  return (
    <DocumentEditor
      initial={loaded.content}
      // The document is immutable: holding it costs nothing, and its JSON is made only when it is written.
      onChange={(doc) => schedule(itemId, () => doc.toJSON())}
    />
  );
}

/** In place of a page that cannot be opened, and why. */
export function UnopenedPage({ reason }: { reason: string }) {
  return <div className="editor-placeholder">This page could not be opened: {reason}</div>;
}

interface DocumentProps {
  initial: JSONContent;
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
