import { useId, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { EpubExporter } from '../epub/EpubExporter';
import { CloseButton } from '../modal/CloseButton';
import { DialogShell } from '../modal/DialogShell';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';
import { manuscriptItems } from '../storage/defaultOutline';
import type { BookRecord, ProjectStructure } from '../storage/types';
import { CoverPicker } from './CoverPicker';
import { mergeSettings } from './mergeSettings';
import { ScopePicker } from './ScopePicker';
import { selectStructure } from './selectStructure';
import { CHAPTER_HEADING_STYLES, SCENE_BREAK_STYLES, type StyleOption } from './settings';
import { useExportChoices, type ExportChoices } from './useExportChoices';
import { useExportProgress, type ProgressState } from './useExportProgress';

interface Props {
  isOpen: boolean;
  onClose: () => void;
  book: BookRecord;
  structure: ProjectStructure;
}

const allIds = (structure: ProjectStructure) => new Set(manuscriptItems(structure).map((item) => item.id));

/**
 * The export of the open book. Rendered for as long as the editor screen is open, so the choices
 * made for one export, the cover included, stand for the next.
 */
export function ExportDialog({ isOpen, ...rest }: Props) {
  const choices = useExportChoices();
  if (!isOpen) return null;
  return <ExportPanel {...rest} choices={choices} />;
}

interface PanelProps extends Omit<Props, 'isOpen'> {
  choices: ExportChoices;
}

interface StyleSelectProps<T extends string> {
  label: string;
  options: readonly StyleOption<T>[];
  value: T;
  onChange: (value: T) => void;
}

function StyleSelect<T extends string>({ label, options, value, onChange }: StyleSelectProps<T>) {
  return (
    <label className="export-field">
      {label}
      <select value={value} onChange={(event) => onChange(event.target.value as T)}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  );
}

function ProgressDisplay({ state }: { state: ProgressState }) {
  const region = useRef<HTMLDivElement>(null);
  // The controls it replaces had the focus; the dialog keeps it.
  useLayoutEffect(() => region.current?.focus({ preventScroll: true }), []);
  return (
    <div ref={region} className="export-progress" tabIndex={-1}>
      <p className="export-step" role="status">
        {state.step}
      </p>
      <div
        className="progress-track"
        role="progressbar"
        aria-label="Export progress"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={state.percent}
      >
        <div className="progress-fill" style={{ width: `${state.percent}%` }} />
      </div>
      <p className="export-percent">{state.percent} %</p>
    </div>
  );
}

// One opening of the dialog: every outline item starts ticked, and is ticked again whenever the
// outline changes.
function ExportPanel({ onClose, book, structure, choices }: PanelProps) {
  const { settings, change, scope, setScope } = choices;
  const { alert } = useModal();
  const titleId = useId();
  const progress = useExportProgress();
  const exportButton = useRef<HTMLButtonElement>(null);
  const [ticked, setTicked] = useState(() => allIds(structure));
  const [tickedFor, setTickedFor] = useState(structure);
  if (tickedFor !== structure) {
    setTickedFor(structure);
    setTicked(allIds(structure));
  }
  const busy = progress.state !== null;
  const wasBusy = useRef(false);
  useLayoutEffect(() => {
    if (wasBusy.current && !busy) exportButton.current?.focus({ preventScroll: true });
    wasBusy.current = busy;
  }, [busy]);

  const tick = (id: string, on: boolean) =>
    setTicked((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const exportBook = async () => {
    const chosen = manuscriptItems(structure).filter((item) => ticked.has(item.id));
    if (scope === 'selected' && chosen.length === 0) {
      await alert('Please choose at least one section to export.', {
        title: 'Nothing selected',
        variant: 'warning',
      });
      return;
    }
    const outline =
      scope === 'whole' ? structure : selectStructure(structure, chosen.map((item) => item.id));
    progress.start();
    try {
      await new EpubExporter(book, outline, mergeSettings(settings)).generate();
      progress.finish();
    } catch (error) {
      console.error('Export failed:', error);
      // The controls are back, the export button focused, before the alert opens: it hands the
      // focus back there when it closes.
      flushSync(() => progress.stop());
      await alert('Export failed: ' + errorMessage(error), { title: 'Export error', variant: 'danger' });
    }
  };

  return (
    <DialogShell
      backdropClassName="export-backdrop"
      className="export-dialog"
      labelledBy={titleId}
      onDismiss={busy ? undefined : onClose}
    >
      <div className="export-header">
        <h2 id={titleId}>Export Book</h2>
        {!busy && (
          <CloseButton label="Close export" onClick={onClose} />
        )}
      </div>
      {progress.state ? (
        <ProgressDisplay state={progress.state} />
      ) : (
        <form
          className="export-form"
          aria-labelledby={titleId}
          onSubmit={(event) => {
            event.preventDefault();
            void exportBook();
          }}
        >
          <div className="export-body">
            <p className="export-format">
              Format <strong>EPUB E-Book</strong>
            </p>
            <div className="export-section export-options">
              <label className="form-check">
                <input
                  type="checkbox"
                  checked={settings.frontMatter.epubIncludeTitlePage}
                  onChange={(event) => {
                    const epubIncludeTitlePage = event.target.checked;
                    change(({ frontMatter }) => ({ frontMatter: { ...frontMatter, epubIncludeTitlePage } }));
                  }}
                />
                Include title page
              </label>
              <StyleSelect
                label="Chapter headings"
                options={CHAPTER_HEADING_STYLES}
                value={settings.chapterHeadingStyle}
                onChange={(chapterHeadingStyle) => change(() => ({ chapterHeadingStyle }))}
              />
              <StyleSelect
                label="Scene breaks"
                options={SCENE_BREAK_STYLES}
                value={settings.sceneBreakStyle}
                onChange={(sceneBreakStyle) => change(() => ({ sceneBreakStyle }))}
              />
            </div>
            <CoverPicker
              cover={settings.epub.coverImage}
              preview={choices.coverPreview}
              onChange={choices.setCover}
            />
            <ScopePicker
              scope={scope}
              onScope={setScope}
              structure={structure}
              ticked={ticked}
              onTick={tick}
            />
          </div>
          <div className="export-actions">
            <button type="button" className="button button-ghost" onClick={onClose}>
              Cancel
            </button>
            <button ref={exportButton} type="submit" className="button button-primary">
              Export EPUB
            </button>
          </div>
        </form>
      )}
    </DialogShell>
  );
}
