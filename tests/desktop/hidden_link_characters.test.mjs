// Links with characters a URL handler could read as the end of the link or the start of another
// argument, or that show the writer another link than the one opened, never reach the system's
// handler from the desktop program: neither through the opener nor through the shell.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { programSuite, startCall, waitFor } from './desktop.mjs';

// A link as test names show it: what lies outside printable ASCII as \u escapes.
const shown = (link) => link.replace(/[^\x20-\x7e]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);

const SHELL_ONLY = 'shell open only accepts http://, https://, mailto: and tel: URLs: ';

describe('hidden characters in links', () => {
  const program = programSuite();

  const open = async (command, args) => (await startCall(program.session, command, args)).answer();

  const hidden = [
    ['a C1 control', 'mailto:a@b.c?subject=x\u0085--help'],
    ['the first C1 control', 'mailto:a@b.c\u0080'],
    ['the last C1 control', 'mailto:a@b.c\u009f'],
    ['a line separator', 'mailto:a@b.c\u2028X'],
    ['a paragraph separator', 'mailto:a@b.c\u2029X'],
    ['a right-to-left override', 'mailto:support@\u202eppa.evaewemot'],
    ['a left-to-right embedding', 'mailto:a@\u202ab.c'],
    ['a first-strong isolate', 'mailto:a@\u2068b.c'],
    ['a pop directional isolate', 'mailto:a@b.c\u2069'],
  ];
  for (const [what, url] of hidden) {
    test(`the opener refuses a link with ${what}`, async () => {
      assert.deepEqual(await open('plugin:opener|open_url', { url }), { status: 400, value: `Not allowed to open url ${url}` });
    });
  }

  for (const path of ['http://x\u0085y', 'https://a b', 'https://a.b/\u202egnp.exe', 'https://a.b/\u2028--help']) {
    test(`the shell refuses ${shown(path)}`, async () => {
      assert.deepEqual(await open('plugin:shell|open', { path }), { status: 400, value: SHELL_ONLY + path });
    });
  }

  test('none of them reached the handler, while a plain link does', async () => {
    const plain = 'mailto:support@tomeweave.app?subject=Hello';
    assert.deepEqual(await open('plugin:opener|open_url', { url: plain }), { status: 200, value: null });
    await waitFor('the plain link at the handler', () => program.home.openedUrls().includes(plain), { timeout: 30000 });
    assert.deepEqual(program.home.openedUrls(), [plain]);
  });
});
