// A small file system of its own for a folder of the program's data, to fill up in a test: as root
// only, and always unmounted again by the test that mounted it.
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, writeSync } from 'node:fs';

export const isRoot = process.getuid?.() === 0;
export const NOT_ROOT = 'mounting a small file system for the program data needs root';

// Mounts a 4 MB tmpfs over the folder (made when missing); unmount() takes it away again, lazily
// when something still holds it.
export function mountSmallDisk(folder) {
  mkdirSync(folder, { recursive: true });
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=4m', 'tomeweave-test', folder]);
  return {
    unmount() {
      try {
        execFileSync('umount', [folder], { stdio: 'pipe' });
      } catch {
        execFileSync('umount', ['-l', folder]);
      }
    },
  };
}

// Writes the file until its file system has no room left, in ever smaller pieces.
export function fillUp(path) {
  const fd = openSync(path, 'w');
  try {
    for (const size of [65536, 4096, 1]) {
      const piece = Buffer.alloc(size, 1);
      try {
        for (;;) writeSync(fd, piece);
      } catch (error) {
        if (error.code !== 'ENOSPC') throw error;
      }
    }
  } finally {
    closeSync(fd);
  }
}
