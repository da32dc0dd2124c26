export interface BookRecord {
  id: string;
  title: string;
  subtitle: string;
  author?: string;
  coverColor: string;
  /** Milliseconds since the epoch. */
  lastModified: number;
  /** The book's folder under "data/content", fixed when the book is created. */
  dirName?: string;
  /** ISO-8601 time. */
  lastEdited: string;
}

export type StructureItemType = 'chapter' | 'part' | 'page' | 'dedication' | 'copyright' | 'toc';

export interface StructureItem {
  id: string;
  type: StructureItemType;
  title: string;
  content: string;
  synopsis?: string;
  linkedNotes?: string[];
  suppressHeading?: boolean;
  /** Only on a "part" in `body`: its chapters, one level deep. */
  chapters?: StructureItem[];
}

export interface NoteRelationship {
  targetId: string;
  type: string;
}

export interface ResearchNote {
  id: string;
  title: string;
  type: 'note';
  noteType: 'character' | 'location' | 'plot' | 'generic';
  content: string;
  pinned: boolean;
  tags: string[];
  relationships: NoteRelationship[];
  createdAt: string;
  updatedAt: string;
}

export interface ResearchCategory {
  id: string;
  title: string;
  type: 'category';
  items: ResearchNote[];
}

export interface ProjectStructure {
  front: StructureItem[];
  body: StructureItem[];
  back: StructureItem[];
  research: ResearchCategory[];
}

/** Whatever an item's file holds: an editor document, HTML or JSON text, or nothing. */
export type ItemContent = unknown;
