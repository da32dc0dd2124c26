import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PendingWrites, type WriteTarget } from './pendingWrites';

type Module = typeof import('./pendingWrites');
let writes: Module;

const NO_SPACE = 'failed to write file /home/u/data/a.json: No space left on device (os error 28)';

/** A target whose writes land in `stored`, or fail with `failure` while it is set. */
function store() {
  const stored = new Map<string, unknown>();
  let failure: unknown = null;
  let delay = 0;
  const target = (key: string) => ({
    async write(value: unknown) {
      if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
      if (failure !== null) throw failure;
      stored.set(key, value);
    },
    failure: `Writing ${key} failed:`,
  });
  return {
    stored,
    target,
    fail: (error: unknown) => (failure = error),
    land: () => (failure = null),
    slow: (ms: number) => (delay = ms),
  };
}

beforeEach(async () => {
  // Each case starts with no book's writes pending: they live in the module.
  vi.resetModules();
  writes = await import('./pendingWrites');
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the page's flush before its window goes", () => {
  it('answers how many changes are still unwritten and why, across books, until they land', async () => {
    const disk = store();
    const [first, second] = [writes.pendingWrites('book-1'), writes.pendingWrites('book-2')];
    first.change('a', disk.target('a'), () => 'a1');
    first.change('b', disk.target('b'), () => 'b1');
    second.change('c', disk.target('c'), () => 'c1');
    disk.fail(NO_SPACE);

    await expect(window.tomeweaveFlush!()).resolves.toEqual({ unwritten: 3, reason: 'No space left on device' });
    expect(disk.stored.size).toBe(0);

    disk.land();
    await expect(window.tomeweaveFlush!()).resolves.toEqual({ unwritten: 0, reason: null });
    expect([...disk.stored]).toEqual([
      ['a', 'a1'],
      ['b', 'b1'],
      ['c', 'c1'],
    ]);
  });

  const failures: [string, unknown, string][] = [
    ['a file command', NO_SPACE, 'No space left on device'],
    ['a file command of a path with colons', 'failed to write file /d/a: b.json: Read-only file system (os error 30)', 'Read-only file system'],
    ['another host rejection', 'Book not found in index', 'Book not found in index'],
    ['an error', new Error('The library is gone'), 'The library is gone'],
  ];
  it.each(failures)('names the reason of %s as the writer can read it', async (_, error, reason) => {
    const disk = store();
    writes.pendingWrites('book').change('a', disk.target('a'), () => 'a1');
    disk.fail(error);
    await expect(writes.flushEvery()).resolves.toEqual({ unwritten: 1, reason });
  });

  it('writes a change that came while the writes were under way before it answers', async () => {
    vi.useFakeTimers();
    const disk = store();
    disk.slow(100);
    const book = writes.pendingWrites('book');
    book.change('a', disk.target('a'), () => 'a1');
    const answer = writes.flushEvery();
    await vi.advanceTimersByTimeAsync(50);
    book.change('a', disk.target('a'), () => 'a2');
    await vi.advanceTimersByTimeAsync(200);
    await expect(answer).resolves.toEqual({ unwritten: 0, reason: null });
    expect(disk.stored.get('a')).toBe('a2');
  });
});

describe('the writes of every book', () => {
  it('tell the library whether any book has a change waiting after a failed write', async () => {
    const disk = store();
    const listener = vi.fn();
    writes.everyBook.subscribe(listener);
    const later = writes.pendingWrites('later');
    writes.pendingWrites('fine').change('a', disk.target('a'), () => 'a1');
    await writes.flushEvery();
    expect(writes.everyBook.isFailing()).toBe(false);

    disk.fail(NO_SPACE);
    later.change('b', disk.target('b'), () => 'b1');
    await later.flush();
    expect([writes.everyBook.isFailing(), listener.mock.calls.length]).toEqual([true, 1]);

    disk.land();
    await later.flush();
    expect([writes.everyBook.isFailing(), listener.mock.calls.length]).toEqual([false, 2]);
  });
});

/** A disk that refuses every write while it is full, with what it was asked to write and when. */
function recordingDisk() {
  const disk = {
    full: true,
    tries: [] as { key: string; value: unknown; at: number }[],
    landed: [] as { key: string; value: unknown; at: number }[],
    target(key: string): WriteTarget {
      return {
        write: async (value) => {
          const write = { key, value, at: Date.now() };
          disk.tries.push(write);
          if (disk.full) throw new Error('No space left on device');
          disk.landed.push(write);
        },
        failure: `Writing ${key} failed:`,
      };
    },
  };
  return disk;
}

const gaps = (times: number[]) => times.slice(1).map((at, i) => at - times[i]);

describe('a write that fails', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 0 });
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it('is tried again after 1, 2, 4, 8 and 16 s, then every 30 s; once one lands, the wait starts at 1 s again', async () => {
    const disk = recordingDisk();
    const pending = new PendingWrites();
    pending.change('a', disk.target('a'), () => 'text');
    await pending.flush();
    await vi.advanceTimersByTimeAsync(91_000);
    expect(gaps(disk.tries.map((t) => t.at))).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(pending.isFailing()).toBe(true);

    disk.full = false;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(disk.landed.map((w) => w.value)).toEqual(['text']);
    expect(pending.isFailing()).toBe(false);

    disk.full = true;
    disk.tries.length = 0;
    pending.change('a', disk.target('a'), () => 'more');
    await pending.flush();
    await vi.advanceTimersByTimeAsync(3000);
    expect(gaps(disk.tries.map((t) => t.at))).toEqual([1000, 2000]);
  });

  it('goes at once, without waiting out its retry, when a write of another key lands', async () => {
    const disk = recordingDisk();
    const pending = new PendingWrites();
    pending.change('page', disk.target('page'), () => 'typed on a full disk');
    await pending.flush();
    // By now the page waits 16 s for its next try, until 31 s.
    await vi.advanceTimersByTimeAsync(15_000);

    disk.full = false;
    pending.change('outline', disk.target('outline'), () => 'renamed');
    await pending.flush('outline');
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.landed).toEqual([
      { key: 'outline', value: 'renamed', at: 15_000 },
      { key: 'page', value: 'typed on a full disk', at: 15_000 },
    ]);
    expect(pending.isFailing()).toBe(false);
  });
});
