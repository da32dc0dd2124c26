import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryHost } from '../test/memoryHost';
import type { BookRecord } from '../storage/types';

let host: MemoryHost;
vi.mock('../ipc/invoke', () => ({
  invoke: (command: string, args: unknown) => host.invoke(command, args),
}));

const { ProjectManager } = await import('../storage/ProjectManager');
const { AUTOSAVE_LONGEST_WAIT_MS, useAutosave } = await import('./useAutosave');

let book: BookRecord;
const file = (itemId: string) => host.json(`data/content/${book.dirName}/${itemId}.json`);

// Lets the host calls that the writes started run to their end.
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(async () => {
  host = new MemoryHost();
  book = await ProjectManager.createBook('Voyage');
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

function setup() {
  return renderHook(() => useAutosave(book.id));
}

describe('useAutosave', () => {
  it('writes an item 500 ms after the last change, each change restarting the wait', async () => {
    const { result } = setup();
    result.current.schedule('a', () => 'first');
    await act(() => vi.advanceTimersByTimeAsync(400));
    result.current.schedule('a', () => 'second');
    await act(() => vi.advanceTimersByTimeAsync(499));
    expect(file('a')).toBeUndefined();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(file('a')).toBe('second');
  });

  it('writes steady typing at least every 2 s, and the last change 500 ms after it', async () => {
    const { result } = setup();
    const keyGap = 175;
    const lag = Math.ceil(AUTOSAVE_LONGEST_WAIT_MS / keyGap);
    let key = 0;
    for (; key * keyGap < 20_000; key++) {
      const typed = key;
      result.current.schedule('a', () => typed);
      await act(() => vi.advanceTimersByTimeAsync(keyGap));
      // Every change older than the longest wait is on disk (the file holds the newest written).
      expect(key - ((file('a') as number | undefined) ?? -1)).toBeLessThanOrEqual(lag);
    }
    await act(() => vi.advanceTimersByTimeAsync(500 - keyGap));
    expect(file('a')).toBe(key - 1);
  });

  const flushes: [string, () => void][] = [
    [
      'the page is hidden',
      () => {
        vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
        document.dispatchEvent(new Event('visibilitychange'));
      },
    ],
    ['the page goes away', () => window.dispatchEvent(new Event('pagehide'))],
  ];
  it.each(flushes)('writes every pending item at once when %s', async (_, hide) => {
    const { result } = setup();
    result.current.schedule('a', () => 'text of a');
    result.current.schedule('b', () => 'text of b');
    hide();
    await settle();
    expect([file('a'), file('b')]).toEqual(['text of a', 'text of b']);
  });

  it('keeps each item to its own file however the writes interleave', async () => {
    // The first write of each item is slow, so the later ones queue behind it.
    host.writeDelay = (path) => (path.endsWith('a.json') ? 300 : 50);
    const { result } = setup();
    result.current.schedule('a', () => 'a1');
    void result.current.flush('a');
    result.current.schedule('b', () => 'b1');
    void result.current.flush('b');
    result.current.schedule('a', () => 'a2');
    const both = result.current.flush();
    // Settles only once the last write asked for has ended, not with the one in flight.
    const savedA = result.current.whenSaved('a').then(() => file('a'));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await both;
    expect([file('a'), file('b')]).toEqual(['a2', 'b1']);
    await expect(savedA).resolves.toBe('a2');
  });

  it('marks a failed write until a later one succeeds, keeping the change for the next flush', async () => {
    let failing = true;
    host.failWrite = () => failing;
    const { result } = setup();
    result.current.saveNow('a', 'lost?');
    await settle();
    expect(result.current.failed).toBe(true);
    expect(console.error).toHaveBeenCalled();
    failing = false;
    await act(() => result.current.flush('a'));
    expect(result.current.failed).toBe(false);
    expect(file('a')).toBe('lost?');
  });

  it('keeps a change that cannot be written and tries it again until it lands, screen or not', async () => {
    let full = true;
    host.failWrite = () => full;
    const first = setup();
    first.result.current.schedule('a', () => 'typed on a full disk');
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(first.result.current.failed).toBe(true);
    first.unmount();
    // Each try waits twice as long as the one before, up to half a minute.
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(file('a')).toBeUndefined();

    const again = setup();
    expect(again.result.current.failed).toBe(true);
    expect(again.result.current.unsaved('a')).toEqual({ value: 'typed on a full disk' });
    full = false;
    again.unmount();
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(file('a')).toBe('typed on a full disk');
    expect(setup().result.current.failed).toBe(false);
  });

  it('keeps the mark while any item waits, and the newest change of each', async () => {
    host.failWrite = (path) => path.endsWith('/a.json');
    const { result } = setup();
    result.current.schedule('a', () => 'a1');
    await act(() => result.current.flush('a'));
    result.current.schedule('a', () => 'a2');
    await act(() => result.current.saveNow('b', 'b1'));
    expect(file('b')).toBe('b1');
    expect(result.current.failed).toBe(true);
    expect(result.current.unsaved('a')).toEqual({ value: 'a2' });
    expect(result.current.unsaved('b')).toBeUndefined();
    host.failWrite = () => false;
    await act(() => result.current.flush());
    expect([file('a'), result.current.failed]).toEqual(['a2', false]);
  });

  it('writes what is pending when the screen goes away', async () => {
    const { result, unmount } = setup();
    result.current.schedule('a', () => 'last words');
    unmount();
    await settle();
    expect(file('a')).toBe('last words');
  });
});

describe('the book record in the library', () => {
  const INDEX = 'data/books.json';
  const START = Date.UTC(2031, 2, 3, 9, 0);
  const other = { id: 'other', title: 'Other', lastModified: 1, dirName: 'other', lastEdited: 'long ago' };
  const record = () => (host.json(INDEX) as { id: string }[]).find((entry) => entry.id === book.id);

  let autosave: { current: ReturnType<typeof useAutosave> };

  // The index as an older release or another tool may have left it: another book first, and a
  // member the screens do not know in the middle of the record.
  beforeEach(() => {
    const { id, title, subtitle, ...rest } = book;
    host.files.set(INDEX, JSON.stringify([other, { id, title, series: 'Tides', subtitle, ...rest }]));
    vi.setSystemTime(START);
    autosave = setup().result;
  });

  // Schedules a change of the item and waits until it is written.
  const write = async (text: string) => {
    autosave.current.schedule('a', () => text);
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(file('a')).toBe(text);
  };

  it('notes the writing of pages as the last edit, at most once a minute, through the safe write', async () => {
    const before = host.files.get(INDEX);
    await write('first');
    const noted = START + 500;
    expect(host.json(INDEX)).toEqual([
      other,
      { ...book, series: 'Tides', lastModified: noted, lastEdited: new Date(noted).toISOString() },
    ]);
    expect(Object.keys(record()!)).toEqual(['id', 'title', 'series', ...Object.keys(book).slice(2)]);
    expect(host.files.get(`${INDEX}.backup`)).toBe(before);

    const notedIndex = host.files.get(INDEX);
    vi.setSystemTime(noted + 59_000);
    await write('second');
    expect(host.files.get(INDEX)).toBe(notedIndex);

    vi.setSystemTime(noted + 60_000);
    await write('third');
    expect(record()).toMatchObject({
      lastModified: noted + 60_500,
      lastEdited: new Date(noted + 60_500).toISOString(),
    });
  });

  it('saves the page when its note cannot be written, and notes it with the next write', async () => {
    host.failWrite = (path) => path === INDEX;
    const before = host.files.get(INDEX);
    await write('first');
    expect(autosave.current.failed).toBe(false);
    expect(host.files.get(INDEX)).toBe(before);
    expect(console.error).toHaveBeenCalledWith(
      `Could not note the writing of book ${book.id} in the library:`,
      `disk full: ${INDEX}`,
    );

    host.failWrite = () => false;
    await write('second');
    expect(record()).toMatchObject({ lastModified: START + 1000 });
  });
});
