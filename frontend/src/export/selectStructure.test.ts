import { describe, expect, test } from 'vitest';
import type { ProjectStructure, StructureItem, StructureItemType } from '../storage/types';
import { selectStructure } from './selectStructure';

// The item id is its title, so a case names the ticked items by title.
function item(type: StructureItemType, title: string, chapters?: StructureItem[]): StructureItem {
  return { id: title, type, title, content: '', ...(chapters ? { chapters } : {}) };
}

const outline: ProjectStructure = {
  front: [item('copyright', 'Copyright'), item('toc', 'Contents'), item('dedication', 'Dedication')],
  body: [
    item('chapter', 'One'),
    item('part', 'Part A', [item('chapter', 'A1'), item('chapter', 'A2'), item('chapter', 'A3')]),
    item('part', 'Part Empty', []),
    item('part', 'Part Bare'),
    item('chapter', 'Two'),
    item('part', 'Part B', [item('chapter', 'B1')]),
  ],
  back: [item('page', 'Afterword'), item('page', 'Notes')],
  research: [{ id: 'r1', title: 'Characters', type: 'category', items: [] }],
};

// Each list as titles; a kept part as [title, its chapters' titles].
function shape(structure: ProjectStructure) {
  type Shape = string | [string, Shape[]];
  const titles = (items: StructureItem[]): Shape[] =>
    items.map((i) => (i.chapters ? [i.title, titles(i.chapters)] : i.title));
  return { front: titles(structure.front), body: titles(structure.body), back: titles(structure.back) };
}

describe('selectStructure', () => {
  test.each([
    { name: 'nothing ticked', ids: [], front: [], body: [], back: [] },
    {
      name: 'front and back keep outline order, whatever the order of the ids',
      ids: ['Notes', 'Dedication', 'Afterword', 'Copyright'],
      front: ['Copyright', 'Dedication'],
      body: [],
      back: ['Afterword', 'Notes'],
    },
    {
      name: 'a ticked part comes whole, its unticked chapters included',
      ids: ['Part A'],
      front: [],
      body: [['Part A', ['A1', 'A2', 'A3']]],
      back: [],
    },
    {
      name: 'an unticked part is kept for its ticked chapters, carrying only those',
      ids: ['A3', 'A1', 'Two'],
      front: [],
      body: [['Part A', ['A1', 'A3']], 'Two'],
      back: [],
    },
    {
      name: 'an unticked part without ticked chapters is left out',
      ids: ['One', 'B1'],
      front: [],
      body: ['One', ['Part B', ['B1']]],
      back: [],
    },
    {
      name: 'a part with an empty or no chapter list counts as an item without chapters',
      ids: ['Part Empty', 'Part Bare'],
      front: [],
      body: [['Part Empty', []], 'Part Bare'],
      back: [],
    },
  ])('$name', ({ ids, front, body, back }) => {
    expect(shape(selectStructure(outline, ids))).toEqual({ front, body, back });
  });

  test('gives copies and leaves the outline as it was', () => {
    const before = structuredClone(outline);
    const chosen = selectStructure(outline, ['Copyright', 'Part A', 'B1', 'Afterword']);
    expect(outline).toEqual(before);
    expect(chosen.front[0]).toEqual(outline.front[0]);
    expect(chosen.front[0]).not.toBe(outline.front[0]);
    expect(chosen.body[0].chapters).not.toBe(outline.body[1].chapters);
    expect(chosen.body[0].chapters?.[1]).not.toBe(outline.body[1].chapters?.[1]);
    expect(chosen.body[1].chapters).toEqual([outline.body[5].chapters?.[0]]);
    expect(chosen.research).toEqual(outline.research);
    expect(chosen.research[0]).not.toBe(outline.research[0]);
  });
});
