import type { ProjectStructure, StructureItem } from '../storage/types';

function hasChapters(item: StructureItem): item is StructureItem & { chapters: StructureItem[] } {
  return Array.isArray(item.chapters) && item.chapters.length > 0;
}

/**
 * The outline cut down to the ticked items, in outline order. A ticked part keeps all its
 * chapters; a part that is not ticked itself is kept for its ticked chapters, with those alone.
 */
export function selectStructure(structure: ProjectStructure, ids: Iterable<string>): ProjectStructure {
  const ticked = new Set(ids);
  const pick = (items: StructureItem[] | undefined) =>
    (items ?? []).filter((item) => ticked.has(item.id)).map((item) => ({ ...item }));
  const body: StructureItem[] = [];
  for (const item of structure.body ?? []) {
    if (!hasChapters(item)) {
      if (ticked.has(item.id)) body.push({ ...item });
    } else if (ticked.has(item.id)) {
      body.push({ ...item, chapters: item.chapters.map((chapter) => ({ ...chapter })) });
    } else {
      const chapters = pick(item.chapters);
      if (chapters.length > 0) body.push({ ...item, chapters });
    }
  }
  return {
    front: pick(structure.front),
    body,
    back: pick(structure.back),
    research: (structure.research ?? []).map((category) => ({ ...category })),
  };
}
