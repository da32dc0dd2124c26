import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PendingWrites, type WriteTarget } from './pendingWrites';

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
