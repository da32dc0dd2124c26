import { useId } from 'react';
import type { ProjectStructure, StructureItem } from '../storage/types';

export type ExportScope = 'whole' | 'selected';

interface Props {
  scope: ExportScope;
  onScope: (scope: ExportScope) => void;
  structure: ProjectStructure;
  ticked: ReadonlySet<string>;
  onTick: (id: string, ticked: boolean) => void;
}

const SCOPES: { value: ExportScope; label: string }[] = [
  { value: 'whole', label: 'Whole manuscript' },
  { value: 'selected', label: 'Selected sections' },
];

const SECTIONS = [
  { key: 'front', title: 'Front Matter' },
  { key: 'body', title: 'Body' },
  { key: 'back', title: 'Back Matter' },
] as const;

/** Whether the whole book is exported or only the items ticked in its outline. */
export function ScopePicker({ scope, onScope, structure, ticked, onTick }: Props) {
  const radioName = useId();
  const tickBox = (item: StructureItem) => (
    <label className="form-check">
      <input
        type="checkbox"
        checked={ticked.has(item.id)}
        onChange={(event) => onTick(item.id, event.target.checked)}
      />
      <span className="scope-title">{item.title}</span>
    </label>
  );

  return (
    <fieldset className="export-section scope-picker">
      <legend>Scope</legend>
      <div className="scope-choice">
        {SCOPES.map(({ value, label }) => (
          <label key={value} className="form-check">
            <input
              type="radio"
              name={radioName}
              value={value}
              checked={scope === value}
              onChange={() => onScope(value)}
            />
            {label}
          </label>
        ))}
      </div>
      {scope === 'selected' && (
        <div className="scope-sections">
          {SECTIONS.map(({ key, title }) => {
            const items = structure[key] ?? [];
            if (items.length === 0) return null;
            return (
              <div key={key} className="scope-section" role="group" aria-label={title}>
                <h4>{title}</h4>
                <ul className="scope-list">
                  {items.map((item) => (
                    <li key={item.id}>
                      {tickBox(item)}
                      {item.chapters && item.chapters.length > 0 && (
                        <ul className="scope-list scope-chapters">
                          {item.chapters.map((chapter) => (
                            <li key={chapter.id}>{tickBox(chapter)}</li>
                          ))}
                        </ul>
                      )}
                    </li>
                  ))}
                </ul>
              </div>
            );
          })}
        </div>
      )}
    </fieldset>
  );
}
