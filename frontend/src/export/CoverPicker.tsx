import { useId, useRef } from 'react';
import { ImagePlus, Trash2 } from 'lucide-react';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';
import { FilePickerInput } from '../shell/FilePickerInput';
import { COVER_TYPES, readCoverImage } from './coverImage';
import type { CoverImage } from './settings';

interface Props {
  cover: CoverImage | null;
  /** The address the preview shows the cover from. */
  preview: string | null;
  /** A new cover with an object URL of its file for the preview, or null when it is removed. */
  onChange: (cover: CoverImage | null, preview: string | null) => void;
}

/** The EPUB's cover picture: chosen from a file, shown, replaced or removed. */
export function CoverPicker({ cover, preview, onChange }: Props) {
  const { alert } = useModal();
  const headingId = useId();
  const picker = useRef<HTMLInputElement>(null);
  const chooseButton = useRef<HTMLButtonElement>(null);

  const pick = async (file: File | undefined) => {
    if (!file) return;
    let cover: CoverImage | null;
    try {
      cover = await readCoverImage(file);
    } catch (error) {
      await alert('Failed to read the cover: ' + errorMessage(error), { title: 'Error', variant: 'danger' });
      return;
    }
    if (!cover) {
      await alert('Please choose a JPG or PNG image file for the cover.', {
        title: 'Invalid file type',
        variant: 'warning',
      });
      return;
    }
    onChange(cover, URL.createObjectURL(file));
  };

  return (
    <section className="export-section cover-picker" aria-labelledby={headingId}>
      <h3 id={headingId}>EPUB Cover</h3>
      {cover && (
        <div className="cover-chosen">
          {preview && <img className="cover-preview" src={preview} alt="Cover preview" />}
          <dl className="cover-facts">
            <dt>Name</dt>
            <dd className="cover-name" title={cover.name}>
              {cover.name}
            </dd>
            <dt>Type</dt>
            <dd>{cover.mimeType}</dd>
          </dl>
        </div>
      )}
      <div className="cover-actions">
        <button
          ref={chooseButton}
          type="button"
          className="button button-ghost"
          onClick={() => picker.current?.click()}
        >
          <ImagePlus size={16} aria-hidden="true" />
          {cover ? 'Replace' : 'Choose JPG or PNG cover'}
        </button>
        {cover && (
          <button
            type="button"
            className="button button-ghost"
            onClick={() => {
              onChange(null, null);
              chooseButton.current?.focus();
            }}
          >
            <Trash2 size={16} aria-hidden="true" />
            Remove
          </button>
        )}
        <FilePickerInput ref={picker} accept={COVER_TYPES} onFile={(file) => void pick(file)} />
      </div>
    </section>
  );
}
