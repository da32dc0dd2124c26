import { useId, useRef, useState, type FormEvent } from 'react';
import { DialogShell } from '../modal/DialogShell';

export interface BookFormValues {
  title: string;
  subtitle: string;
}

interface Props {
  heading: string;
  submitLabel: string;
  initial?: BookFormValues;
  onSubmit: (values: BookFormValues) => Promise<void>;
  onCancel: () => void;
}

/** The title and subtitle of a book, for creating one or changing one. */
export function BookForm({ heading, submitLabel, initial, onSubmit, onCancel }: Props) {
  const [title, setTitle] = useState(initial?.title ?? '');
  const [subtitle, setSubtitle] = useState(initial?.subtitle ?? '');
  const [busy, setBusy] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const headingId = useId();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    try {
      await onSubmit({ title, subtitle });
    } finally {
      setBusy(false);
    }
  };

  // While the change is being stored, neither Escape nor the backdrop can take the form away.
  const dismiss = busy ? undefined : onCancel;

  return (
    <DialogShell
      backdropClassName="overlay"
      className="book-dialog"
      labelledBy={headingId}
      initialFocus={titleRef}
      onDismiss={dismiss}
    >
      <form className="book-form" aria-labelledby={headingId} onSubmit={submit}>
        <h2 id={headingId}>{heading}</h2>
        <label>
          Title
          <input
            ref={titleRef}
            value={title}
            placeholder="Untitled Book"
            onChange={(e) => setTitle(e.target.value)}
          />
        </label>
        <label>
          Subtitle
          <input value={subtitle} onChange={(e) => setSubtitle(e.target.value)} />
        </label>
        <div className="form-actions">
          <button type="button" className="button button-ghost" onClick={onCancel} disabled={busy}>
            Cancel
          </button>
          <button type="submit" className="button button-primary" disabled={busy}>
            {submitLabel}
          </button>
        </div>
      </form>
    </DialogShell>
  );
}
