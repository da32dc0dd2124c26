import { useEffect, useState } from 'react';
import { EditorContent, useEditor, type JSONContent } from '@tiptap/react';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';
import { jsonText } from '../storage/jsonText';
import { ProjectManager, type OpenedContent } from '../storage/ProjectManager';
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

function damagedMessage(copy: string, fromBackup: boolean): string {
  const shown = fromBackup
    ? 'shows the page as it was saved before, from its backup'
    : 'opens the page empty';
  return (
    `This page's file could not be read, so the editor ${shown}. The file is kept as it was, ` +
    `unchanged, in the file "${copy}" in the book's folder; what you write now is saved as the page.`
  );
}

const notOpened = (what: string, why: string) =>
  new Error(`${what}, and a copy of it could not be kept: ${why}`);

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
      const stored: OpenedContent = pending
        ? { value: pending.value, text: null, fromBackup: false, damaged: null }
        : await ProjectManager.openContent(bookId, itemId);
      const { damaged } = stored;
      if (damaged && 'notKept' in damaged) throw notOpened('its file could not be read', damaged.notKept);
      const { content, lost } = toEditorContent(stored.value);
      // What the editor leaves out would be gone from the file with the first save: the page as
      // stored is kept in a copy of its own first, and the writer is told where. A change still
      // waiting is kept as its write would store it.
      let kept: string | undefined;
      if (lost.length > 0) {
        try {
          const text = stored.text ?? jsonText(stored.value, 2);
          kept = await ProjectManager.keepContentCopy(bookId, itemId, text);
        } catch (error) {
          throw notOpened('the editor cannot show everything it holds', errorMessage(error));
        }
      }
      if (!live) return;
      setLoaded({ kind: 'ready', content });
      if (damaged) {
        void alert(damagedMessage(damaged.copy, stored.fromBackup), {
          title: 'Page file could not be read',
          variant: 'warning',
        });
      }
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
