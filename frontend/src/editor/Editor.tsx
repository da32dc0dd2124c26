import { useState } from 'react';
import { ArrowLeft, Download, Palette } from 'lucide-react';
import { ExportDialog } from '../export/ExportDialog';
import { useModal } from '../modal/useModal';
import { NewsletterPrompt } from '../newsletter/NewsletterPrompt';
import { manuscriptItems } from '../storage/defaultOutline';
import { ProjectManager } from '../storage/ProjectManager';
import type { ProjectStructure, StructureItem, StructureItemType } from '../storage/types';
import { AppearancePanel } from './AppearancePanel';
import { ContentsPage } from './ContentsPage';
import { CopyrightEditor } from './CopyrightEditor';
import { NotSaved } from './NotSaved';
import { RichTextEditor, UnopenedPage } from './RichTextEditor';
import { Sidebar, type AddPlace } from './Sidebar';
import type { EditorProps } from './types';
import { useAutosave } from './useAutosave';
import { useOutline } from './useOutline';

function newItemTitle(type: StructureItemType, structure: ProjectStructure): string {
  const count = (kind: StructureItemType) => manuscriptItems(structure).filter((i) => i.type === kind).length;
  switch (type) {
    case 'chapter':
      return `Chapter ${count('chapter') + 1}`;
    case 'part':
      return `Part ${count('part') + 1}`;
    case 'page':
      return 'Page';
    case 'dedication':
      return 'Dedication';
    case 'copyright':
      return 'Copyright';
    case 'toc':
      return 'Contents';
  }
}

/** The editor screen of one book: the sidebar at the left, the main column taking the rest. */
export default function Editor({ book: opened, onBack, theme, setTheme }: EditorProps) {
  const { prompt } = useModal();
  // The page's own copy of the book record, handed on to the dialogs of this screen.
  const [book] = useState(opened);
  const outline = useOutline(book.id);
  const autosave = useAutosave(book.id);
  const [chosenId, setOpenId] = useState<string | null>(null);
  const [appearanceOpen, setAppearanceOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);
  const { structure, status } = outline;
  // Until the writer picks one, the first body item is open (the first front item without a body).
  const openId = chosenId ?? (structure.body[0] ?? structure.front[0])?.id ?? null;

  const openItem = manuscriptItems(structure).find((item) => item.id === openId) ?? null;

  const open = (item: StructureItem) => {
    if (item.id === openId) return;
    // The page being left is written now, not after the typing pause.
    if (openId !== null) void autosave.flush(openId);
    setOpenId(item.id);
  };

  const add = (type: StructureItemType, where: AddPlace) => {
    open(outline.add(type, newItemTitle(type, structure), where));
  };

  const rename = async (item: StructureItem) => {
    const title = await prompt('Enter a new title:', { defaultValue: item.title });
    if (title !== null) outline.rename(item.id, title);
  };

  const back = async () => {
    await Promise.all([autosave.flush(), outline.flush()]);
    onBack();
  };

  const updateCopyright = (item: StructureItem) => (text: string) => {
    void autosave.saveNow(item.id, text);
    outline.setContent(item.id, text);
  };

  const page = () => {
    if (status === 'loading') return <div className="editor-placeholder">Loading...</div>;
    if (!openItem) {
      return (
        <div className="editor-placeholder">
          {status === 'unreadable'
            ? 'The outline of this book could not be read.'
            : 'Add a chapter to start writing.'}
        </div>
      );
    }
    if (openItem.type !== 'toc' && !ProjectManager.hasContentFile(openItem.id)) {
      return <UnopenedPage reason={`its id ${JSON.stringify(openItem.id)} cannot name a file of its own.`} />;
    }
    switch (openItem.type) {
      case 'copyright':
        return (
          <div className="editor-scroll">
            <CopyrightEditor
              key={openItem.id}
              book={book}
              item={openItem}
              onUpdate={updateCopyright(openItem)}
            />
          </div>
        );
      case 'toc':
        return (
          <div className="editor-scroll">
            <ContentsPage item={openItem} />
          </div>
        );
      default:
        return <RichTextEditor key={openItem.id} bookId={book.id} itemId={openItem.id} autosave={autosave} />;
    }
  };

  return (
    <div className="editor-screen">
      <Sidebar
        structure={structure}
        editable={status === 'ready'}
        openId={openId}
        onOpen={open}
        onAdd={add}
        onRename={(item) => void rename(item)}
      />
      <div className="editor-main">
        <NewsletterPrompt />
        <header className="editor-header">
          <button type="button" className="button button-ghost" onClick={() => void back()}>
            <ArrowLeft size={16} aria-hidden="true" />
            Back to Library
          </button>
          <h1 className="editor-title" title={book.title}>
            {book.title}
          </h1>
          {autosave.failed && <NotSaved />}
          <div className="editor-header-actions">
            <button
              type="button"
              className="button button-primary"
              disabled={status !== 'ready'}
              onClick={() => {
                // The export reads the stored files: the text typed last must be among them.
                void autosave.flush();
                setExportOpen(true);
              }}
            >
              <Download size={16} aria-hidden="true" />
              Export
            </button>
            <button
              type="button"
              className="icon-button icon-button-round"
              aria-label="Appearance"
              title="Appearance"
              onClick={() => setAppearanceOpen(true)}
            >
              <Palette size={18} aria-hidden="true" />
            </button>
          </div>
        </header>
        <main className="editor-area" aria-label={openItem?.title ?? 'Editor'}>
          {page()}
        </main>
      </div>
      <ExportDialog
        isOpen={exportOpen}
        onClose={() => setExportOpen(false)}
        book={book}
        structure={structure}
      />
      {appearanceOpen && (
        <AppearancePanel theme={theme} setTheme={setTheme} onClose={() => setAppearanceOpen(false)} />
      )}
    </div>
  );
}
