import { useId, useRef, useState } from 'react';
import type { BookRecord, StructureItem } from '../storage/types';
import {
  changeCopyright,
  copyrightText,
  isbnText,
  isTicked,
  readCopyright,
  type CopyrightChange,
  type CopyrightConfig,
  type IsbnKind,
  type Right,
} from './copyright';

interface Props {
  book: BookRecord;
  item: StructureItem;
  /** Takes the whole record's JSON text after every change. */
  onUpdate: (text: string) => void;
}

const TEXT_FIELDS: { member: 'penName' | 'edition' | 'publisher'; label: string }[] = [
  { member: 'penName', label: 'Pen name' },
  { member: 'edition', label: 'Edition' },
  { member: 'publisher', label: 'Publisher' },
];

const ISBN_FIELDS: { kind: IsbnKind; label: string }[] = [
  { kind: 'epub', label: 'EPUB ISBN' },
  { kind: 'paperback', label: 'Paperback ISBN' },
  { kind: 'hardcover', label: 'Hardcover ISBN' },
  { kind: 'pdf', label: 'PDF ISBN' },
];

const RIGHT_BOXES: { right: Right; label: string }[] = [
  { right: 'allRights', label: 'All rights reserved' },
  { right: 'moralRights', label: "Assert the author's moral rights" },
  { right: 'externalContent', label: 'No responsibility for external websites' },
  { right: 'designations', label: 'Trademarks and designations belong to their owners' },
  { right: 'additionalClause', label: 'Additional clause' },
  { right: 'fiction', label: 'This is a work of fiction' },
];

/** The copyright page's form: every change hands the whole record on at once. */
export function CopyrightEditor({ book, item, onUpdate }: Props) {
  const id = useId();
  const [record, setRecord] = useState(() => readCopyright(item.content));
  // Kept in a ref as well, so keystrokes that come faster than renders each build on the last.
  const latest = useRef<CopyrightConfig>(record);

  const update = (change: CopyrightChange) => {
    const next = changeCopyright(latest.current, change);
    latest.current = next;
    setRecord(next);
    onUpdate(copyrightText(next));
  };

  const field = (name: string) => `${id}-${name}`;

  return (
    <form className="copyright-form" aria-label={item.title} onSubmit={(event) => event.preventDefault()}>
      <h2 className="page-heading">{item.title}</h2>
      <p className="page-note">The copyright page of “{book.title}”.</p>

      <fieldset className="form-group">
        <legend>Publication</legend>
        {TEXT_FIELDS.map(({ member, label }) => (
          <div key={member} className="form-field">
            <label htmlFor={field(member)}>{label}</label>
            <input
              id={field(member)}
              type="text"
              value={record[member]}
              onChange={(event) => update({ member, value: event.target.value })}
            />
          </div>
        ))}
        <div className="form-field">
          <label htmlFor={field('year')}>Year</label>
          <input
            id={field('year')}
            type="text"
            inputMode="numeric"
            value={String(record.year)}
            onChange={(event) => update({ member: 'year', value: event.target.value.replace(/\D/g, '') })}
          />
        </div>
      </fieldset>

      <fieldset className="form-group">
        <legend>ISBNs</legend>
        {ISBN_FIELDS.map(({ kind, label }) => (
          <div key={kind} className="form-field">
            <label htmlFor={field(`isbn-${kind}`)}>{label}</label>
            <input
              id={field(`isbn-${kind}`)}
              type="text"
              value={isbnText(record, kind)}
              onChange={(event) => update({ member: 'isbn', kind, value: event.target.value })}
            />
          </div>
        ))}
      </fieldset>

      <fieldset className="form-group">
        <legend>Rights</legend>
        {RIGHT_BOXES.map(({ right, label }) => (
          <label key={right} className="form-check">
            <input
              type="checkbox"
              checked={isTicked(record, right)}
              onChange={(event) => update({ member: 'rights', right, value: event.target.checked })}
            />
            {label}
          </label>
        ))}
        <div className="form-field">
          <label htmlFor={field('clause')}>Additional clause text</label>
          <textarea
            id={field('clause')}
            rows={4}
            value={record.additionalClauseContent ?? ''}
            onChange={(event) => update({ member: 'additionalClauseContent', value: event.target.value })}
          />
        </div>
      </fieldset>
    </form>
  );
}
