import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PendingWrites, type WriteTarget } from './pendingWrites';

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

/** A disk that refuses every write while it is full, and what it was asked to write and when. */
function disk() {
  const state = {
    full: true,
    tries: [] as { key: string; value: unknown; at: number }[],
    landed: [] as { key: string; value: unknown; at: number }[],
    target(key: string): WriteTarget {
      return {
        write: async (value) => {
          const write = { key, value, at: Date.now() };
          state.tries.push(write);
          if (state.full) throw new Error('No space left on device');
          state.landed.push(write);
        },
        failure: `Writing ${key} failed:`,
      };
    },
  };
  return state;
}

const gaps = (times: number[]) => times.slice(1).map((at, i) => at - times[i]);

describe('a write that fails', () => {
  it('is tried again after 1, 2, 4, 8 and 16 s, then every 30 s; once one lands, the wait starts at 1 s again', async () => {
    const store = disk();
    const writes = new PendingWrites();
    writes.change('a', store.target('a'), () => 'text');
    await writes.flush();
    await vi.advanceTimersByTimeAsync(91_000);
    expect(gaps(store.tries.map((t) => t.at))).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(writes.isFailing()).toBe(true);

    store.full = false;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(store.landed.map((w) => w.value)).toEqual(['text']);
    expect(writes.isFailing()).toBe(false);

    store.full = true;
    store.tries.length = 0;
    writes.change('a', store.target('a'), () => 'more');
    await writes.flush();
    await vi.advanceTimersByTimeAsync(3000);
    expect(gaps(store.tries.map((t) => t.at))).toEqual([1000, 2000]);
  });

  it('goes at once, without waiting out its retry, when a write of another key lands', async () => {
    const store = disk();
    const writes = new PendingWrites();
    writes.change('page', store.target('page'), () => 'typed on a full disk');
    await writes.flush();
    // By now the page waits 16 s for its next try, until 31 s.
    await vi.advanceTimersByTimeAsync(15_000);

    store.full = false;
    writes.change('outline', store.target('outline'), () => 'renamed');
    await writes.flush('outline');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.landed).toEqual([
      { key: 'outline', value: 'renamed', at: 15_000 },
      { key: 'page', value: 'typed on a full disk', at: 15_000 },
    ]);
    expect(writes.isFailing()).toBe(false);
  });
});
