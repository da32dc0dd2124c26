interface Tail {
  /** Settles when the key's last task has ended; never rejects. */
  done: Promise<unknown>;
  /** Set while that task only reads and has not ended: what it reads, and its result to share. */
  read?: { tag: unknown; result: Promise<unknown> };
}

/**
 * Runs the tasks given for one key one after another, so two writes of one file never overlap and
 * a read-modify-write of one file sees the previous one's result.
 */
export class PathQueue {
  private readonly tails = new Map<string, Tail>();

  run<T>(key: string, task: () => Promise<T>): Promise<T> {
    return this.add(key, task);
  }

  /**
   * Runs a task that only reads. When the last task given for the key is a read with the same tag,
   * running or still waiting, the caller gets that read's result instead of a read of its own: no
   * write was given between the two, so its own read would see the same content.
   */
  read<T>(key: string, tag: unknown, task: () => Promise<T>): Promise<T> {
    const last = this.tails.get(key)?.read;
    if (last && Object.is(last.tag, tag)) return last.result as Promise<T>;
    return this.add(key, task, tag, true);
  }

  private add<T>(key: string, task: () => Promise<T>, tag?: unknown, reads = false): Promise<T> {
    const previous = this.tails.get(key)?.done ?? Promise.resolve();
    const result = previous.then(task, task);
    const tail: Tail = { done: result.catch(() => undefined) };
    if (reads) {
      tail.read = { tag, result };
      // Settled, it is no longer shared: a read asked after it ends reads the file afresh. This
      // reaction comes before any caller's, which all attach later.
      const ended = () => (tail.read = undefined);
      result.then(ended, ended);
    }
    this.tails.set(key, tail);
    void tail.done.then(() => {
      if (this.tails.get(key) === tail) this.tails.delete(key);
    });
    return result;
  }
}
