import { describe, expect, it } from 'vitest';
import { PathQueue } from './pathQueue';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// One file behind a queue: reads and writes take a few milliseconds, so the ones given together
// overlap unless the queue keeps them apart.
function slowFile() {
  const queue = new PathQueue();
  let content = 'v0';
  let reads = 0;
  return {
    get reads() {
      return reads;
    },
    read: (tag: unknown = 'text', fail = false) =>
      queue.read('file', tag, async () => {
        reads++;
        const seen = content;
        await sleep(5);
        if (fail) throw new Error('unreadable');
        return seen;
      }),
    write: (value: string) =>
      queue.run('file', async () => {
        await sleep(5);
        content = value;
      }),
  };
}

// Each step is given in order: "r" a read, "r:<tag>" a read of another kind, "w:<value>" a write,
// "..." a pause long enough for the task under way to be running.
async function play(steps: string[]) {
  const file = slowFile();
  const reads: Promise<string>[] = [];
  const writes: Promise<void>[] = [];
  for (const step of steps) {
    if (step === '...') await sleep(2);
    else if (step.startsWith('w:')) writes.push(file.write(step.slice(2)));
    else reads.push(file.read(step.slice(2) || 'text'));
  }
  await Promise.all(writes);
  return { seen: await Promise.all(reads), reads: file.reads };
}

describe('reads sharing one read of a file', () => {
  it.each([
    ['reads given together', ['r', 'r', 'r'], ['v0', 'v0', 'v0'], 1],
    ['a read joining one already running', ['r', '...', 'r'], ['v0', 'v0'], 1],
    ['reads waiting behind a write', ['w:v1', 'r', 'r'], ['v1', 'v1'], 1],
    ['a write between two reads', ['r', 'w:v1', 'r'], ['v0', 'v1'], 2],
    ['a write given while the first read runs', ['r', '...', 'w:v1', 'r'], ['v0', 'v1'], 2],
    ['writes and reads in turns', ['r', 'w:v1', 'r', 'r', 'w:v2', 'r'], ['v0', 'v1', 'v1', 'v2'], 3],
    ['reads of other kinds', ['r', 'r:other', 'r'], ['v0', 'v0', 'v0'], 3],
  ])('%s', async (_case, steps, seen, reads) => {
    await expect(play(steps)).resolves.toEqual({ seen, reads });
  });

  it('reads again once the shared read has ended', async () => {
    const file = slowFile();
    await file.read();
    await file.read();
    expect(file.reads).toBe(2);
  });

  it('shares a failure with the reads that joined, and runs the next write all the same', async () => {
    const file = slowFile();
    const first = file.read('text', true);
    const joined = file.read();
    const write = file.write('v1');
    await expect(first).rejects.toThrow('unreadable');
    await expect(joined).rejects.toThrow('unreadable');
    await write;
    await expect(file.read()).resolves.toBe('v1');
  });
});
