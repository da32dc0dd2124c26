import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import {
  BookOpen,
  Copyright,
  FileText,
  Heart,
  Layers,
  Pencil,
  Plus,
  TableOfContents,
  type LucideIcon,
} from 'lucide-react';
import type { ProjectStructure, StructureItem, StructureItemType } from '../storage/types';
import { UNTITLED, type Section } from './outline';

export type AddPlace = Section | { partId: string };

interface Props {
  structure: ProjectStructure;
  /** False while the outline is loading or could not be read: nothing may be added then. */
  editable: boolean;
  openId: string | null;
  onOpen: (item: StructureItem) => void;
  onAdd: (type: StructureItemType, where: AddPlace) => void;
  onRename: (item: StructureItem) => void;
}

const ICONS: Record<StructureItemType, LucideIcon> = {
  chapter: FileText,
  part: Layers,
  page: BookOpen,
  dedication: Heart,
  copyright: Copyright,
  toc: TableOfContents,
};

const MATTER_CHOICES: { type: StructureItemType; label: string }[] = [
  { type: 'page', label: 'Page' },
  { type: 'dedication', label: 'Dedication' },
  { type: 'copyright', label: 'Copyright page' },
];

const BODY_CHOICES: { type: StructureItemType; label: string }[] = [
  { type: 'chapter', label: 'Chapter' },
  { type: 'part', label: 'Part' },
];

const SECTIONS: { section: Section; title: string; choices: typeof MATTER_CHOICES }[] = [
  { section: 'front', title: 'Front Matter', choices: MATTER_CHOICES },
  { section: 'body', title: 'Body', choices: BODY_CHOICES },
  { section: 'back', title: 'Back Matter', choices: MATTER_CHOICES },
];

interface HeaderProps {
  headingId: string;
  title: string;
  disabled: boolean;
  choices: { type: StructureItemType; label: string }[];
  onChoose: (type: StructureItemType) => void;
}

/** A section's heading with its add button, which opens the kinds of item the section takes. */
function SectionHeader({ headingId, title, disabled, choices, onChoose }: HeaderProps) {
  const [open, setOpen] = useState(false);
  const toggle = useRef<HTMLButtonElement>(null);
  const menuId = useId();
  const label = `Add to ${title}`;

  const close = () => {
    setOpen(false);
    toggle.current?.focus();
  };

  return (
    <div
      onKeyDown={(event) => {
        if (open && event.key === 'Escape') {
          event.stopPropagation();
          close();
        }
      }}
    >
      <div className="outline-section-header">
        <h2 id={headingId}>{title}</h2>
        <button
          ref={toggle}
          type="button"
          className="icon-button"
          aria-label={label}
          title={label}
          aria-expanded={open}
          aria-controls={open ? menuId : undefined}
          disabled={disabled}
          onClick={() => setOpen((o) => !o)}
        >
          <Plus size={16} aria-hidden="true" />
        </button>
      </div>
      {open && (
        <div id={menuId} className="add-menu" role="group" aria-label={label}>
          {choices.map(({ type, label: choice }) => (
            <button
              key={type}
              type="button"
              className="add-menu-choice"
              onClick={() => {
                close();
                onChoose(type);
              }}
            >
              {choice}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

interface RowProps {
  item: StructureItem;
  openId: string | null;
  onOpen: (item: StructureItem) => void;
  onRename: (item: StructureItem) => void;
  children?: ReactNode;
}

function ItemRow({ item, openId, onOpen, onRename, children }: RowProps) {
  const Icon = ICONS[item.type];
  const isOpen = item.id === openId;
  const title = item.title || UNTITLED;
  const row = useRef<HTMLDivElement>(null);

  // The item opened, one just added among them, is brought into view wherever the list stands.
  useEffect(() => {
    if (!isOpen) return;
    const bring = () => row.current?.scrollIntoView({ block: 'nearest' });
    bring();
    // Rows laid out for the first time as they come into view can change the list's height: once
    // they have been, two frames on, the row is brought into view again.
    let frame = requestAnimationFrame(() => (frame = requestAnimationFrame(bring)));
    return () => cancelAnimationFrame(frame);
  }, [isOpen]);

  return (
    <div ref={row} className={`outline-row${isOpen ? ' is-open' : ''}`}>
      <button
        type="button"
        className="outline-item"
        aria-current={isOpen ? 'page' : undefined}
        title={title}
        onClick={() => onOpen(item)}
      >
        <Icon size={15} aria-hidden="true" />
        <span className="outline-title">{title}</span>
      </button>
      {children}
      <button
        type="button"
        className="icon-button outline-action"
        aria-label={`Rename ${title}`}
        title="Rename"
        onClick={() => onRename(item)}
      >
        <Pencil size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

/** The manuscript's outline: front matter, body with its parts, back matter. */
export function Sidebar({ structure, editable, openId, onOpen, onAdd, onRename }: Props) {
  const row = { openId, onOpen, onRename };
  return (
    <aside className="editor-sidebar" aria-label="Manuscript">
      {SECTIONS.map(({ section, title, choices }) => {
        const headingId = `outline-${section}`;
        const items = structure[section];
        return (
          <section key={section} className="outline-section" aria-labelledby={headingId}>
            <SectionHeader
              headingId={headingId}
              title={title}
              disabled={!editable}
              choices={choices}
              onChoose={(type) => onAdd(type, section)}
            />
            {items.length === 0 ? (
              <p className="outline-empty">Nothing here yet</p>
            ) : (
              <ul className="outline-list">
                {items.map((item) => (
                  <li key={item.id}>
                    {item.type === 'part' ? (
                      <>
                        <ItemRow item={item} {...row}>
                          <button
                            type="button"
                            className="icon-button outline-action"
                            aria-label={`Add chapter to ${item.title || UNTITLED}`}
                            title="Add chapter"
                            disabled={!editable}
                            onClick={() => onAdd('chapter', { partId: item.id })}
                          >
                            <Plus size={14} aria-hidden="true" />
                          </button>
                        </ItemRow>
                        {(item.chapters ?? []).length > 0 && (
                          <ul className="outline-list outline-chapters">
                            {item.chapters!.map((chapter) => (
                              <li key={chapter.id}>
                                <ItemRow item={chapter} {...row} />
                              </li>
                            ))}
                          </ul>
                        )}
                      </>
                    ) : (
                      <ItemRow item={item} {...row} />
                    )}
                  </li>
                ))}
              </ul>
            )}
          </section>
        );
      })}
    </aside>
  );
}
