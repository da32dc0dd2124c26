// What the page cannot do to the desktop program's window: a load that fails leaves the program's
// page in place, nothing is downloaded, and the context menu offers editing, not browsing.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createTcpServer } from 'node:net';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { startNewsletterPeer } from '../lib/newsletterPeer.mjs';
import {
  PAGE_ORIGIN, bookScreens, freePort, mainWindow, programSuite, startCall, viewable, waitFor, windowsNamed, xClick,
} from './desktop.mjs';

const run = promisify(execFile);
const HOME_URL = `${PAGE_ORIGIN}/index.html`;

// Every file below the folder, by name.
function filesBelow(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => entry.name);
}

describe('the page in the desktop window', () => {
  const program = programSuite();
  let tls;
  let silent;
  let site;

  before(async () => {
    // A TLS server whose certificate no system authority vouches for.
    tls = await startNewsletterPeer();
    silent = createTcpServer((socket) => socket.destroy());
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    site = createHttpServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Disposition': 'attachment; filename="from-site.txt"' });
      response.end('an attachment');
    });
    await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  });

  after(async () => {
    await tls?.stop();
    await new Promise((resolve) => (silent ? silent.close(resolve) : resolve()));
    await new Promise((resolve) => (site ? site.close(resolve) : resolve()));
  });

  // The library, freshly loaded.
  const home = async () => {
    await program.session.navigate(HOME_URL);
    await bookScreens(program.session).button('New Book');
  };
  // The lines the program wrote that contain `text` (its log reaches the driver's output).
  const logged = (text) => program.driver.log().split('\n').filter((line) => line.includes(text));

  const failedLoads = [
    { name: 'a host name that does not resolve', url: () => 'https://no-such-host.invalid/' },
    { name: 'a port nothing listens on', url: async () => `http://127.0.0.1:${await freePort()}/` },
    { name: 'a server whose certificate is not trusted', url: () => `https://${tls.env.TOMEWEAVE_MAILING_LIST_API_HOST}/` },
    { name: 'a server that closes the connection without an answer', url: () => `http://127.0.0.1:${silent.address().port}/` },
  ];
  for (const c of failedLoads) {
    test(`a load of ${c.name} leaves the page as it was, still answered by the host`, async () => {
      await home();
      const url = await c.url();
      await program.session.execute('window.__mark = "still here"');
      await program.session.execute(`location.href = ${JSON.stringify(url)}`);
      // The program logs the load it kept out; WebKit's error page would take the document's place.
      const mark = () => program.session.execute('return window.__mark ?? null').catch(() => 'still here');
      await waitFor(
        `the end of the load of ${url}`,
        async () => logged(`the page stays: ${url} could not be loaded`).length > 0 || (await mark()) !== 'still here',
      );
      assert.equal(await mark(), 'still here');
      // The address shown while the load was tried goes back to the page's own.
      await waitFor('the page\'s own address', async () => (await program.session.url()) === HOME_URL);
      assert.deepEqual(await (await startCall(program.session, 'plugin:app|name', {})).answer(), { status: 200, value: 'Tomeweave' });
    });
  }

  const downloads = [
    {
      name: 'a download link to a data: address',
      file: 'from-data.txt',
      script: `const a = document.createElement('a'); a.download = 'from-data.txt'; a.href = 'data:text/plain,a%20note';
        document.body.appendChild(a); a.click();`,
    },
    {
      name: 'a download link to a blob: address',
      file: 'from-blob.txt',
      script: `const a = document.createElement('a'); a.download = 'from-blob.txt'; a.href = URL.createObjectURL(new Blob(['a note']));
        document.body.appendChild(a); a.click();`,
    },
    {
      name: 'an attachment shown in a frame',
      file: 'from-site.txt',
      script: () => `const f = document.createElement('iframe'); f.src = ${JSON.stringify(`http://127.0.0.1:${site.address().port}/file`)};
        document.body.appendChild(f);`,
    },
  ];
  for (const c of downloads) {
    test(`${c.name} is refused and writes nothing`, async () => {
      await home();
      const refusals = logged('refused a download').length;
      await program.session.execute(typeof c.script === 'function' ? c.script() : c.script);
      await waitFor('the end of the download', () => logged('refused a download').length > refusals || filesBelow(program.home.home).includes(c.file));
      assert.ok(!filesBelow(program.home.home).includes(c.file), `${c.file} was written`);
      assert.equal(await program.session.url(), HOME_URL);
    });
  }

  // A real right click of the X pointer opens WebKit's menu; a key then picks the entry whose
  // underlined letter it is, as a writer's keyboard would.
  describe('the context menu', () => {
    const env = () => ({ ...process.env, DISPLAY: program.display.display });
    const key = (name) => run('xdotool', ['key', name], { env: env() });
    // Found while no menu is open: an open menu is a second window of the program's name.
    let main;
    before(async () => (main = await mainWindow(program.display.display)));
    // A shown menu is a viewable window of the program's name besides the main window.
    const menuShown = async () => {
      const windows = await windowsNamed(program.display.display, 'Tomeweave');
      for (const w of windows.filter((w) => w.id !== main.id && w.width > 10 && w.height > 10))
        if (await viewable(program.display.display, w.id)) return true;
      return false;
    };
    // A point of the page near the left end of the element.
    const pointOf = (css) =>
      program.session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + 4, r.top + r.height / 2]`, css);
    const rightClick = ([x, y]) => xClick(program.display.display, main.x + x, main.y + y, 3);
    const openMenu = async (point) => {
      await rightClick(point);
      await waitFor('the context menu', menuShown);
    };
    const menuGone = () => waitFor('the menu to close', async () => !(await menuShown()));

    test('on the page itself there is none, so Reload is not there to throw the writer back', async () => {
      await home();
      await program.session.execute(`window.__mark = "still here"; window.__keys = []; window.__menus = 0;
        document.addEventListener('keydown', (e) => window.__keys.push(e.key));
        document.addEventListener('contextmenu', () => window.__menus++);`);
      await rightClick(await pointOf('h1'));
      // The page hears of the click before the program is asked for its menu, and the answer
      // to this question comes back behind that request: a menu the program opens is open now.
      const menus = () => program.session.execute('return window.__menus');
      await waitFor('the right click at the page', async () => (await menus()) > 0);
      // Without a menu the key reaches the page; a menu would take it as its Reload entry.
      await key('r');
      await waitFor('the key at the page', async () => (await program.session.execute('return window.__keys ?? []')).includes('r'));
      assert.equal(await program.session.execute('return window.__mark'), 'still here');
    });

    test('on a link it does not offer to open it', async () => {
      await home();
      await program.session.execute(`window.__mark = "still here";
        const a = document.createElement('a'); a.id = 'own-link'; a.href = '/index.html?opened'; a.textContent = 'a link';
        a.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;padding:8px;background:#fff';
        document.body.appendChild(a);`);
      await openMenu(await pointOf('#own-link'));
      await key('o');
      await key('Escape');
      await menuGone();
      assert.equal(await program.session.url(), HOME_URL);
      assert.equal(await program.session.execute('return window.__mark'), 'still here');
    });

    test('in the manuscript it keeps copy and paste', async () => {
      await home();
      const ui = bookScreens(program.session);
      await ui.createBook('Context Menu');
      await ui.openBook('Context Menu');
      const manuscript = await ui.manuscript();
      await program.session.click(manuscript);
      await ui.type(manuscript, 'Some words here.');
      await waitFor('the typed text', async () => (await ui.manuscriptText()) === 'Some words here.');
      // Screen points of the word "words" and of the place just after the text.
      const [word, end] = await program.session.execute(`
        const text = document.querySelector('[aria-label="Manuscript text"] p').firstChild;
        const range = document.createRange();
        range.setStart(text, 5);
        range.setEnd(text, 10);
        const w = range.getBoundingClientRect();
        range.setStart(text, text.length);
        const e = range.getBoundingClientRect();
        return [[w.left + w.width / 2, w.top + w.height / 2], [e.right + 2, e.top + e.height / 2]];`);
      await run('xdotool', ['mousemove', '--sync', String(Math.round(main.x + word[0])), String(Math.round(main.y + word[1])), 'click', '--repeat', '2', '--delay', '80', '1'], { env: env() });
      await waitFor('the word selected', async () => (await program.session.execute('return getSelection().toString()')) === 'words');

      await openMenu(word);
      await key('c');
      await menuGone();
      // A right click also puts the caret where it points: after the text.
      await openMenu(end);
      await key('p');
      await waitFor('the word pasted after the text', async () => (await ui.manuscriptText()) === 'Some words here.words');
      await program.session.click(await ui.button('Back to Library'));
    });
  });
});
