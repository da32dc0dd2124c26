// Runs the opener's link-click page script in jsdom against a table of clicks.
// Usage: node link_click_script_check.cjs <script file> <node_modules folder>
'use strict';
const fs = require('fs');
const path = require('path');

const [scriptFile, modules] = process.argv.slice(2);
const { JSDOM } = require(path.join(modules, 'jsdom'));
const script = fs.readFileSync(scriptFile, 'utf8');
const origin = 'http://127.0.0.1:8123';
const endpoint = origin + '/__ipc/plugin%3Aopener%7Copen_url';

// One page with the script installed; pageHandler is a click handler of the page's own, which
// sees the click before the script does.
function page(html, pageHandler) {
  const dom = new JSDOM(`<!doctype html><body>${html}</body>`, {
    url: origin + '/index.html',
    runScripts: 'outside-only',
  });
  const { window } = dom;
  const calls = [];
  window.fetch = (url, init) => {
    calls.push({ url, init });
    return Promise.resolve({ ok: true });
  };
  if (pageHandler) window.document.addEventListener('click', pageHandler);
  window.eval(script);
  return { window, document: window.document, calls };
}

function click(p, target, init = {}) {
  const event = new p.window.MouseEvent('click', {
    bubbles: true,
    cancelable: true,
    composed: true,
    button: 0,
    ...init,
  });
  target.dispatchEvent(event);
  return event;
}

const link = (href, targetAttr) =>
  `<a id="a" ${href === null ? '' : `href="${href}"`} ${targetAttr ? `target="${targetAttr}"` : ''}><span id="s">x</span></a>`;

// opened: the URL handed to the opener, or null when the click is left to the web view.
const cases = [
  { name: 'plain click, _blank, https', html: link('https://tomeweave.app/p', '_blank'), opened: 'https://tomeweave.app/p' },
  { name: 'plain click without target navigates', html: link('https://tomeweave.app/p'), opened: null },
  { name: 'ctrl-click on mailto', html: link('mailto:help@tomeweave.app'), init: { ctrlKey: true }, opened: 'mailto:help@tomeweave.app' },
  { name: 'shift-click on http', html: link('http://example.org/'), init: { shiftKey: true }, opened: 'http://example.org/' },
  { name: 'tel with _blank', html: link('tel:+4412', '_blank'), opened: 'tel:+4412' },
  { name: 'click on a child of the link', html: link('https://a.b/', '_blank'), on: 's', opened: 'https://a.b/' },
  { name: 'meta-click', html: link('https://a.b/', '_blank'), init: { metaKey: true }, opened: null },
  { name: 'alt-click', html: link('https://a.b/', '_blank'), init: { altKey: true }, opened: null },
  { name: 'right click', html: link('https://a.b/', '_blank'), init: { button: 2 }, opened: null },
  { name: 'javascript: link', html: link('javascript:void(0)', '_blank'), opened: null },
  { name: 'file: link', html: link('file:///etc/passwd', '_blank'), opened: null },
  { name: 'anchor without href', html: link(null, '_blank'), opened: null },
  { name: 'target other than _blank', html: link('https://a.b/', 'side'), opened: null },
  { name: 'no anchor at all', html: '<button id="a">b</button>', opened: null },
  {
    name: 'already prevented by a handler of the page',
    html: link('https://a.b/', '_blank'),
    earlier: (e) => e.preventDefault(),
    opened: null,
    prevented: true,
  },
  { name: 'link inside a shadow root', shadow: true, opened: 'https://shadow.example/' },
];

let failures = 0;
for (const c of cases) {
  const p = page(c.html || '<div id="host"></div>', c.earlier);
  let target;
  if (c.shadow) {
    const root = p.document.getElementById('host').attachShadow({ mode: 'open' });
    root.innerHTML = '<a href="https://shadow.example/" target="_blank"><b>in</b></a>';
    target = root.querySelector('b');
  } else {
    target = p.document.getElementById(c.on || 'a');
  }
  const event = click(p, target, c.init);
  const problems = [];
  const expectPrevented = c.prevented ?? c.opened !== null;
  if (event.defaultPrevented !== expectPrevented)
    problems.push(`defaultPrevented ${event.defaultPrevented}, expected ${expectPrevented}`);
  if (c.opened === null) {
    if (p.calls.length !== 0) problems.push(`unexpected call ${JSON.stringify(p.calls)}`);
  } else if (p.calls.length !== 1) {
    problems.push(`${p.calls.length} calls, expected 1`);
  } else {
    const { url, init } = p.calls[0];
    if (url !== endpoint) problems.push(`posted to ${url}`);
    if (init.method !== 'POST') problems.push(`method ${init.method}`);
    if (init.headers['Content-Type'] !== 'application/json') problems.push('content type');
    if (init.body !== JSON.stringify({ url: c.opened })) problems.push(`body ${init.body}`);
  }
  if (problems.length) {
    failures++;
    console.log(`FAIL ${c.name}: ${problems.join('; ')}`);
  } else {
    console.log(`ok   ${c.name}`);
  }
}
process.exit(failures ? 1 : 0);
