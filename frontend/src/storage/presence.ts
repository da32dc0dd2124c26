import * as fs from '../ipc/fs';

const baseDir = fs.BaseDirectory.AppData;

type Answer = (there: boolean) => void;

/** The questions about one folder asked in this turn, by file name. */
const open = new Map<string, Map<string, Answer[]>>();

// When the question itself fails, the file counts as there: the read is tried all the same.
async function askAlone(path: string): Promise<boolean> {
  try {
    return await fs.exists(path, { baseDir });
  } catch {
    return true;
  }
}

async function listNames(folder: string): Promise<Set<string> | null> {
  try {
    return new Set((await fs.readDir(folder, { baseDir })).map((entry) => entry.name));
  } catch {
    return null;
  }
}

async function answerAll(folder: string, asked: Map<string, Answer[]>): Promise<void> {
  const names = asked.size > 1 ? await listNames(folder) : null;
  await Promise.all(
    [...asked].map(async ([name, answers]) => {
      const there = names ? names.has(name) : await askAlone(folder === '' ? name : `${folder}/${name}`);
      for (const answer of answers) answer(there);
    }),
  );
}

/**
 * Whether the file is there. Asked before a read, since reading a missing file is a failed host call
 * that the page's console reports as an error. Questions about files of one folder asked in the same
 * turn, as the loads of an export are, share one listing of the folder, sent once all of them are
 * asked: its answer is as fresh as theirs would be. A question alone is asked as it is.
 */
export function isThere(path: string): Promise<boolean> {
  const cut = path.lastIndexOf('/');
  const folder = cut < 0 ? '' : path.slice(0, cut);
  let asked = open.get(folder);
  if (!asked) {
    const batch = new Map<string, Answer[]>();
    open.set(folder, batch);
    queueMicrotask(() => {
      open.delete(folder);
      void answerAll(folder, batch);
    });
    asked = batch;
  }
  const name = path.slice(cut + 1);
  const answers = asked.get(name) ?? [];
  asked.set(name, answers);
  return new Promise((resolve) => answers.push(resolve));
}
