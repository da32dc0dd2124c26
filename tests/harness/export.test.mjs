// export_epub end to end: the page picks the target in the save dialog and the host writes the book.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startHarness } from '../lib/harness.mjs';

let harness;

before(async () => {
  harness = await startHarness();
});

after(async () => {
  await harness?.stop();
});

function book(path) {
  return {
    args: {
      title: 'The Harbour & the Hill',
      author: 'A. Writer',
      structure: {
        front: [{ title: 'Copyright', content: '<p>© 2026 A. Writer</p>', suppressHeading: false }],
        body: [
          { title: 'Chapter 1', content: '<p>It began at the harbour.</p>', suppressHeading: false },
          { title: 'Chapter 2', content: '<p>Then the hill.</p><hr class="scene-break" /><p>Later.</p>' },
        ],
        back: [],
      },
      path,
      settings: { chapterHeadingStyle: 'centered-large', epub: { coverImage: null } },
    },
  };
}

test('an export to the path picked in the save dialog writes a valid EPUB', async () => {
  const folder = join(harness.home.home, 'Exports');
  mkdirSync(folder, { recursive: true });
  const target = join(folder, 'harbour.epub');

  await harness.dialogAnswers([target]);
  const picked = await harness.invoke('plugin:dialog|save', { options: { filters: [{ name: 'EPUB', extensions: ['epub'] }] } });
  assert.deepEqual(picked, { status: 200, value: target });

  assert.deepEqual(await harness.invoke('export_epub', book(target)), { status: 200, value: null });
  assert.ok(statSync(target).size > 0);
  const report = execFileSync('java', ['-jar', '/usr/share/java/epubcheck.jar', target], { encoding: 'utf8' });
  assert.match(report, /No errors or warnings detected/);
});

test('an export to a path nobody picked is refused and writes nothing', async () => {
  const target = join(harness.home.home, 'elsewhere.epub');
  assert.deepEqual(await harness.invoke('export_epub', book(target)), {
    status: 400,
    value: `forbidden path: ${target}`,
  });
  assert.equal(existsSync(target), false);
});
