import type { ProjectStructure, ResearchCategory, StructureItem, StructureItemType } from './types';

function item(type: StructureItemType, title: string): StructureItem {
  return { id: crypto.randomUUID(), type, title, content: '' };
}

function category(title: string): ResearchCategory {
  return { id: crypto.randomUUID(), title, type: 'category', items: [] };
}

/** The outline every new book starts with, with fresh ids. */
export function createDefaultStructure(): ProjectStructure {
  return {
    front: [item('copyright', 'Copyright'), item('toc', 'Start Contents')],
    body: [item('chapter', 'Chapter 1')],
    back: [],
    research: [category('Characters'), category('Locations'), category('Notes')],
  };
}

/** Every item of the manuscript lists, the chapters of parts included. */
export function manuscriptItems(structure: ProjectStructure): StructureItem[] {
  const items: StructureItem[] = [];
  for (const entry of [...structure.front, ...structure.body, ...structure.back]) {
    items.push(entry);
    if (entry.chapters) items.push(...entry.chapters);
  }
  return items;
}
