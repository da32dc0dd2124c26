import { describe, expect, it, vi } from 'vitest';
import { addItem, changeItem, newItem, normaliseOutline, type RawOutline } from './outline';

// An outline as another program or an older release may have left it.
function damagedOutline(): RawOutline {
  return {
    front: [{ id: 'f1', type: 'copyright', title: 'Copyright', content: '{"penName":"A"}', extra: { x: 1 } }],
    body: [
      { id: 'c1', type: 'chapter', title: 42, content: null, synopsis: 'Opening' },
      { title: 'No id here' },
      'not an item',
      { id: 'p1', type: 'part', title: 'Part One', chapters: [{ id: 'c2', title: 'Inside' }, { id: 7 }] },
      { id: 'c1', type: 'chapter', title: 'Second with the same id' },
      { id: 'p2', type: 'part', title: 'Part Two', chapters: 'broken' },
    ],
    back: [{ id: 'b1', type: 'mystery', title: 'Afterword', suppressHeading: true }],
    research: [{ id: 'r', title: 'Characters', type: 'category', items: [] }],
    version: 3,
  };
}

describe('normaliseOutline', () => {
  it('shows items with an id, with defaults for members of the wrong type', () => {
    const skipped = vi.fn();
    const shown = normaliseOutline(damagedOutline(), skipped);
    expect(shown.front).toEqual([
      { id: 'f1', type: 'copyright', title: 'Copyright', content: '{"penName":"A"}' },
    ]);
    expect(shown.body).toEqual([
      { id: 'c1', type: 'chapter', title: 'Untitled', content: '', synopsis: 'Opening' },
      {
        id: 'p1',
        type: 'part',
        title: 'Part One',
        content: '',
        chapters: [{ id: 'c2', type: 'chapter', title: 'Inside', content: '' }],
      },
      { id: 'p2', type: 'part', title: 'Part Two', content: '', chapters: [] },
    ]);
    expect(shown.back).toEqual([
      { id: 'b1', type: 'chapter', title: 'Afterword', content: '', suppressHeading: true },
    ]);
    expect(skipped.mock.calls.map(([, reason]) => reason)).toEqual([
      'it has no id',
      'it has no id',
      'it has no id',
      'its id is used by an item before it',
    ]);
  });

  it('gives empty lists where the research list is missing', () => {
    expect(normaliseOutline({ front: [], body: [], back: [] }).research).toEqual([]);
  });
});

describe('changes to the stored outline', () => {
  it('change only the item the writer saw, keeping every other member as stored', () => {
    const raw = damagedOutline();
    const before = structuredClone(raw);
    const renamed = changeItem(raw, 'c1', (item) => ({ ...item, title: 'Dawn' }));
    expect(raw).toEqual(before);
    expect(renamed).toEqual({
      ...before,
      body: [{ ...(before.body[0] as object), title: 'Dawn' }, ...before.body.slice(1)],
    });

    const inPart = changeItem(raw, 'c2', (item) => ({ ...item, title: 'Within' }));
    const chapters = (inPart.body[3] as { chapters: unknown[] }).chapters;
    expect(chapters).toEqual([{ id: 'c2', title: 'Within' }, { id: 7 }]);
    expect(inPart.front).toBe(raw.front);
  });

  it('add new items at the end of a section or of a part', () => {
    const raw = damagedOutline();
    const chapter = newItem('chapter', 'Chapter 9');
    const part = newItem('part', 'Part Three');
    expect(part.chapters).toEqual([]);
    expect(addItem(raw, part, 'body').body.at(-1)).toBe(part);
    const broken = addItem(raw, chapter, { partId: 'p2' }).body[5] as { chapters: unknown[]; title: string };
    expect(broken).toMatchObject({ title: 'Part Two', chapters: [chapter] });
    expect(chapter).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      type: 'chapter',
      title: 'Chapter 9',
      content: '',
    });
  });
});
