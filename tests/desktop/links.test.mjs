// The opener's link-click script in the real web view: which clicks are handed to the opener,
// which the web view handles itself, and what reaches the system's URL handler.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';

import { ELEMENT, KEYS, PAGE_ORIGIN, mainWindow, programSuite, sleep, waitFor, xClick } from './desktop.mjs';

const OPEN_URL = encodeURIComponent('plugin:opener|open_url');

// Records the page's calls of the opener (the link-click script posts them with fetch) and lays
// out the test's links on top of the page.
const PREPARE = `
  const links = arguments[0];
  if (!window.__openerCalls) {
    window.__openerCalls = [];
    const pageFetch = window.fetch;
    window.fetch = function (input, init) {
      const answer = pageFetch.apply(this, arguments);
      if (String(input).includes('/__ipc/${OPEN_URL}')) {
        const call = { body: init && init.body, answer: null };
        window.__openerCalls.push(call);
        answer.then((r) => r.clone().text()).then((t) => (call.answer = t), (e) => (call.answer = 'failed: ' + e));
      }
      return answer;
    };
  }
  if (!window.__pointerEvents) {
    window.__pointerEvents = [];
    for (const type of ['mousedown', 'mouseup', 'click', 'auxclick', 'contextmenu'])
      window.addEventListener(type, (e) => window.__pointerEvents.push({
        type, button: e.button, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey,
      }), true);
  }
  window.__pointerEvents.length = 0;
  window.__openerCalls.length = 0;
  document.getElementById('test-links')?.remove();
  const box = document.createElement('div');
  box.id = 'test-links';
  box.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;background:#fff;padding:8px';
  for (const link of links) {
    const a = document.createElement('a');
    a.id = link.id;
    a.href = link.href;
    if (link.target) a.target = link.target;
    a.textContent = link.id;
    a.style.cssText = 'display:block;padding:6px;font-size:16px;color:#000';
    box.appendChild(a);
  }
  document.body.appendChild(box);`;

describe('link clicks in the page', () => {
  const program = programSuite();
  let server;
  let served = [];
  let loopback;

  before(async () => {
    server = createServer((request, response) => {
      served.push(request.url);
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    loopback = `http://127.0.0.1:${server.address().port}`;
  });

  after(() => new Promise((resolve) => (server ? server.close(resolve) : resolve())));

  const HOME_URL = `${PAGE_ORIGIN}/index.html`;

  // expect: "opened" (handed to the opener and on to the URL handler), "refused" (handed to the
  // opener, which declines it) or "ignored" (nothing: no call, and the page stays).
  const cases = [
    { name: 'a plain click on a _blank https link', href: 'https://example.com/news', target: '_blank', expect: 'refused' },
    { name: 'a Ctrl-click on a mailto link', href: 'mailto:ctrl@example.com', keys: [KEYS.control], expect: 'opened' },
    { name: 'a Shift-click on a mailto link', href: 'mailto:shift@example.com', keys: [KEYS.shift], expect: 'opened' },
    { name: 'a plain click on a _blank mailto link', href: 'mailto:blank@example.com', target: '_blank', expect: 'opened' },
    { name: 'a Meta-click on a _blank mailto link', href: 'mailto:meta@example.com', target: '_blank', keys: [KEYS.meta], expect: 'ignored' },
    { name: 'an Alt-click on a _blank mailto link', href: 'mailto:alt@example.com', target: '_blank', keys: [KEYS.alt], expect: 'ignored' },
    { name: 'a plain click on a _blank javascript: link', href: 'javascript:window.__javascriptLinkRan=1', target: '_blank', expect: 'ignored' },
    { name: 'a plain click on a _blank file: link', href: 'file:///etc/hostname', target: '_blank', expect: 'ignored' },
    { name: 'a plain click on a file: link without a target', href: 'file:///etc/hostname', expect: 'ignored' },
    // The web view does not leave the program for it either.
    { name: 'a plain click on a link without a target', href: '/plain-link', loopback: true, expect: 'ignored' },
    // A real right click of the X pointer: WebDriver's simulated one ends in a left-button click.
    // Last, because the context menu it opens stays open.
    { name: 'a right click on a _blank mailto link', href: 'mailto:right@example.com', target: '_blank', rightClick: true, expect: 'ignored' },
  ];

  for (const c of cases) {
    test(`${c.name}: ${c.expect}`, async () => {
      if ((await program.session.url()) !== HOME_URL) await program.session.navigate(HOME_URL);
      const href = c.loopback ? loopback + c.href : c.href;
      await program.session.execute(PREPARE, [{ id: 'link', href, target: c.target }]);
      const openedBefore = program.home.openedUrls().length;
      served = [];

      const link = await program.session.find('#link');
      if (c.rightClick) {
        const window = await mainWindow(program.display.display);
        const box = await program.session.execute('const r = document.getElementById("link").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]');
        await xClick(program.display.display, window.x + box[0], window.y + box[1], 3);
      } else if (c.keys) {
        await program.session.clickWith(link, { keys: c.keys });
      } else {
        await program.session.click(link);
      }

      if (c.expect === 'opened') {
        const handedOver = () => program.home.openedUrls().slice(openedBefore).includes(href);
        await waitFor(`${href} at the URL handler`, handedOver);
      } else {
        await sleep(800);
      }
      const calls = await program.session.execute('return window.__openerCalls');
      // The page saw the click as meant: the button and exactly the modifiers held.
      const seen = await program.session.execute('return window.__pointerEvents');
      const held = (key) => (c.keys ?? []).includes(key);
      const meant = {
        type: c.rightClick ? 'contextmenu' : 'click',
        button: c.rightClick ? 2 : 0,
        ctrl: held(KEYS.control),
        shift: held(KEYS.shift),
        alt: held(KEYS.alt),
        meta: held(KEYS.meta),
      };
      const matches = (e) => Object.entries(meant).every(([k, v]) => e[k] === v);
      assert.ok(seen.some(matches), JSON.stringify(seen));
      if (c.rightClick) assert.ok(!seen.some((e) => e.type === 'click'), JSON.stringify(seen));

      assert.equal(await program.session.url(), HOME_URL, 'the page navigated');
      if (c.expect === 'ignored') {
        assert.deepEqual(calls, []);
        assert.deepEqual(program.home.openedUrls().slice(openedBefore), []);
        assert.equal(await program.session.execute('return window.__javascriptLinkRan'), null);
        return;
      }
      assert.equal(calls.length, 1);
      assert.deepEqual(JSON.parse(calls[0].body), { url: href });
      if (c.expect === 'refused') {
        const answer = await waitFor('the opener\'s answer', () => program.session.execute('return window.__openerCalls[0].answer'));
        assert.match(JSON.parse(answer), /^Not allowed to open url https:\/\/example\.com\/news/);
        assert.deepEqual(program.home.openedUrls().slice(openedBefore), []);
      } else {
        assert.deepEqual(program.home.openedUrls().slice(openedBefore), [href]);
      }
    });
  }
  // Main-frame navigations that the page starts or a WebDriver client asks for: only those within
  // the program's origin are followed, and the page keeps its state (a mark set beforehand).
  const to = (path) => loopback + path;
  const navigations = [
    { name: 'a script sending the page to a site', script: () => `location.href = ${JSON.stringify(to('/by-script'))}`, fetched: '/by-script' },
    {
      name: 'a form posted to a site',
      script: () => `const f = document.createElement('form'); f.method = 'post'; f.action = ${JSON.stringify(to('/by-form'))};
        document.body.appendChild(f); f.submit();`,
      fetched: '/by-form',
    },
    { name: 'a WebDriver navigation to a site', navigate: () => to('/by-webdriver'), fetched: '/by-webdriver' },
    { name: 'a script sending the page to about:blank', script: () => "location.href = 'about:blank'" },
    { name: 'a script sending the page to a data: page', script: () => "location.href = 'data:text/html,<p>replaced</p>'" },
    { name: 'a script sending the page to a local file', script: () => "location.href = 'file:///etc/hostname'" },
  ];
  for (const n of navigations) {
    test(`${n.name}: refused, the page stays`, async () => {
      if ((await program.session.url()) !== HOME_URL) await program.session.navigate(HOME_URL);
      await program.session.execute('window.__mark = "still here"');
      served = [];
      if (n.navigate) await program.session.navigate(n.navigate()).catch(() => {});
      else await program.session.execute(n.script());
      // A site is asked for the page before the answer is refused; then give the view time to act.
      if (n.fetched) await waitFor(`${n.fetched} at the site`, () => served.includes(n.fetched));
      await sleep(800);
      assert.equal(await program.session.url(), HOME_URL);
      assert.equal(await program.session.execute('return window.__mark'), 'still here');
    });
  }

  test('a navigation within the program is followed', async () => {
    if ((await program.session.url()) !== HOME_URL) await program.session.navigate(HOME_URL);
    await program.session.execute('window.__mark = "old page"; location.href = "/index.html?again"');
    await waitFor('the new address', async () => (await program.session.url()) === `${HOME_URL}?again`);
    await waitFor('the new document', async () => (await program.session.execute('return window.__mark ?? null')) === null);
    await program.session.navigate(HOME_URL);
  });

  test('a frame of the page may still show a site', async () => {
    if ((await program.session.url()) !== HOME_URL) await program.session.navigate(HOME_URL);
    served = [];
    await program.session.execute('const f = document.createElement("iframe"); f.src = arguments[0]; document.body.appendChild(f);', to('/in-a-frame'));
    await waitFor('the frame at the site', () => served.includes('/in-a-frame'));
    const frame = await program.session.find('iframe');
    await program.session.cmd('POST', '/frame', { id: { [ELEMENT]: frame } });
    try {
      assert.equal(await waitFor('the frame\'s document', () => program.session.execute('return document.body && document.body.textContent')), 'elsewhere');
    } finally {
      await program.session.cmd('POST', '/frame', { id: null });
    }
    assert.equal(await program.session.url(), HOME_URL);
  });
});
