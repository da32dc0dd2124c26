// The newsletter forms' looks in both themes, as computed styles of the drawn page (not pixels).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  askingStrip, buttonOf, fieldOf, freshLibrary, openBook, openDrawer, startNewsletterStudio, successStrip,
} from './newsletterScreens.mjs';
import { hex } from '../../../tests/lib/newsletterPeer.mjs';

const THEMES = {
  dark: {
    accent: '#f59e0b', bgApp: '#18181b', bgPaper: '#18181b', border: '#3f3f46',
    primary: '#e4e4e7', secondary: '#a1a1aa', tertiary: '#52525b',
  },
  light: {
    accent: '#d97706', bgApp: '#f2f0ea', bgPaper: '#ffffff', border: '#e7e5e4',
    primary: '#292524', secondary: '#57534e', tertiary: '#a8a29e',
  },
};

const rgb = (color) => {
  const n = parseInt(color.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
};
const solid = (color) => `1px solid ${rgb(color)}`;
const RED = '#ef4444';
const GREEN = '#22c55e';
const TRANSPARENT = 'rgba(0, 0, 0, 0)';

let studio;
let page;

before(async () => {
  studio = await startNewsletterStudio({ 'refused-*': { status: 400, body_hex: hex('{}') } });
  page = studio.page;
});

after(async () => {
  await studio?.stop();
});

// The computed values of the listed properties, keyed as in `expected`.
async function assertStyle(locator, expected, what) {
  const actual = await locator.evaluate(
    (element, names) => {
      const style = getComputedStyle(element);
      return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
    },
    Object.keys(expected),
  );
  assert.deepEqual(actual, expected, what);
}

const icon = (locator) => locator.locator('svg').first();

async function assertButtonStates(form) {
  const button = buttonOf(form);
  await fieldOf(form).fill('');
  await assertStyle(button, { opacity: '0.6', cursor: 'not-allowed' }, 'the disabled button');
  await fieldOf(form).fill('writer@example.com');
  await assertStyle(button, { opacity: '1', cursor: 'pointer' }, 'the enabled button');
  await fieldOf(form).focus();
  await assertStyle(fieldOf(form), { 'outline-style': 'none' }, 'the focused field');
}

for (const [theme, c] of Object.entries(THEMES)) {
  describe(`${theme} theme`, () => {
    test('the drawer section', async () => {
      await freshLibrary(page, { theme });
      const section = await openDrawer(page);
      await assertStyle(section, {
        'margin-top': '8px', padding: '16px', 'background-color': rgb(c.bgApp), border: solid(c.border),
        'border-radius': '8px',
      }, 'box');
      const heading = section.getByRole('heading', { name: 'Stay Updated' });
      const row = heading.locator('..');
      await assertStyle(row, { display: 'flex', gap: '8px', 'margin-bottom': '8px' }, 'heading row');
      await assertStyle(icon(row), { width: '16px', height: '16px', color: rgb(c.accent) }, 'bell');
      const titleLook = { 'font-size': '14.4px', 'font-weight': '600', color: rgb(c.primary) };
      await assertStyle(heading, titleLook, 'title');
      const text = section.getByText(
        'Get notified about new features, bug fixes, and new app launches from Tomeweave.',
      );
      await assertStyle(text, {
        'font-size': '12.8px', 'line-height': '19.2px', color: rgb(c.secondary), margin: '0px 0px 12px',
      }, 'paragraph');

      const form = section.getByRole('form');
      await assertStyle(form, { display: 'flex', 'flex-direction': 'column', gap: '8px' }, 'form');
      const field = fieldOf(section);
      assert.equal(await field.getAttribute('type'), 'email');
      assert.match(await field.getAttribute('placeholder'), /^[^@\s]+@tomeweave\.app$/);
      await assertStyle(field, {
        padding: '8px 12px', 'border-radius': '6px', border: solid(c.border),
        'background-color': rgb(c.bgPaper), color: rgb(c.primary), 'font-size': '13.6px',
      }, 'address field');
      const [fieldBox, formBox] = [await field.boundingBox(), await form.boundingBox()];
      assert.equal(fieldBox.width, formBox.width, 'the field spans the form');
      await assertStyle(buttonOf(section), {
        padding: '8px', 'border-radius': '6px', border: solid(c.accent), 'background-color': rgb(c.accent),
        color: rgb(c.bgPaper), 'font-size': '13.6px', 'font-weight': '600',
      }, 'button');
      await assertButtonStates(section);

      await fieldOf(section).fill('refused-looks@example.com');
      await buttonOf(section).click();
      const line = section.getByRole('alert');
      await line.waitFor();
      await assertStyle(line, { color: rgb(RED), 'font-size': '12px' }, 'error line');

      await freshLibrary(page, { theme, local: 'true' });
      const subscribed = (await openDrawer(page)).getByText("You're subscribed — thanks!");
      await assertStyle(subscribed, {
        display: 'flex', gap: '8px', color: rgb(GREEN), 'font-size': '13.6px', 'font-weight': '600',
      }, 'subscribed line');
      await assertStyle(icon(subscribed), { width: '16px', color: rgb(GREEN) }, 'check mark');
    });

    test('the editor banner', async () => {
      await freshLibrary(page, { theme });
      await openBook(page);
      const strip = askingStrip(page);
      await strip.waitFor();
      await assertStyle(strip, {
        display: 'flex', 'align-items': 'center', 'justify-content': 'space-between', gap: '16px',
        padding: '9.6px 24px', 'background-color': rgb(c.bgPaper), 'border-bottom': solid(c.border),
        'border-top-style': 'none',
      }, 'strip');
      const column = await strip.evaluate((s) => s.parentElement.getBoundingClientRect().width);
      assert.equal((await strip.boundingBox()).width, column, 'the strip spans the main column');

      const badge = strip.locator('.newsletter-badge');
      const group = badge.locator('..');
      await assertStyle(group, {
        display: 'flex', 'align-items': 'center', gap: '16px', 'flex-grow': '1',
      }, 'content group');
      await assertStyle(badge, {
        width: '32px', height: '32px', 'border-radius': '50%', 'background-color': rgb(c.accent),
        'flex-shrink': '0',
      }, 'badge');
      await assertStyle(icon(badge), { width: '18px', color: rgb(c.bgPaper) }, 'mail icon');
      const title = strip.getByText('Stay updated with Tomeweave');
      await assertStyle(title.locator('..'), { 'flex-grow': '1' }, 'text column');
      await assertStyle(title, {
        'font-size': '14.4px', 'font-weight': '600', color: rgb(c.primary), 'margin-bottom': '2.4px',
      }, 'title');
      await assertStyle(strip.getByText('Get updates about new features, bug fixes, and new app launches.'), {
        'font-size': '12.8px', color: rgb(c.secondary), 'margin-bottom': '8px',
      }, 'description');

      const form = strip.getByRole('form');
      await assertStyle(form, {
        display: 'flex', 'flex-direction': 'row', gap: '8px', 'max-width': '400px',
      }, 'form');
      const field = fieldOf(strip);
      assert.equal(await field.getAttribute('type'), 'email');
      assert.equal(await field.getAttribute('placeholder'), 'Enter your email');
      await assertStyle(field, {
        'flex-grow': '1', 'min-width': '0px', padding: '6.4px 12px', 'border-radius': '6px',
        border: solid(c.border), 'background-color': rgb(c.bgApp), color: rgb(c.primary), 'font-size': '13.6px',
      }, 'address field');
      await assertStyle(buttonOf(strip), {
        padding: '6.4px 16px', 'border-radius': '6px', border: solid(c.accent),
        'background-color': rgb(c.accent), color: rgb(c.bgPaper), 'font-size': '13.6px', 'font-weight': '600',
      }, 'button');
      const close = strip.getByRole('button', { name: 'Hide for this session' });
      assert.equal(await close.getAttribute('title'), 'Hide for this session');
      const closeLook = {
        'background-color': TRANSPARENT, 'border-style': 'none', cursor: 'pointer', color: rgb(c.tertiary),
        padding: '4px',
      };
      await assertStyle(close, { ...closeLook, 'flex-shrink': '0' }, 'close button');
      await assertStyle(icon(close), { width: '18px' }, 'cross');
      await assertButtonStates(strip);

      await fieldOf(strip).fill('refused-looks@example.com');
      await buttonOf(strip).click();
      const line = strip.getByRole('alert');
      await line.waitFor();
      await assertStyle(line, { color: rgb(RED), 'font-size': '12px', 'margin-top': '4px' }, 'error line');

      await fieldOf(strip).fill('looks@example.com');
      await buttonOf(strip).click();
      const success = successStrip(page);
      await success.waitFor();
      await assertStyle(success, {
        display: 'flex', 'align-items': 'center', 'justify-content': 'space-between', padding: '12px 24px',
        'background-color': rgb(c.bgPaper), 'border-bottom': solid(c.border),
      }, 'success strip');
      const check = success.locator('.newsletter-badge');
      const successGroup = check.locator('..');
      await assertStyle(successGroup, { display: 'flex', 'align-items': 'center', gap: '12px' }, 'group');
      await assertStyle(check, {
        width: '32px', height: '32px', 'border-radius': '50%', 'background-color': rgb(GREEN),
      }, 'success badge');
      await assertStyle(icon(check), { width: '18px', color: 'rgb(255, 255, 255)' }, 'check mark');
      await assertStyle(success.getByText("You're subscribed!"), {
        'font-size': '14.4px', 'font-weight': '600', color: rgb(c.primary),
      }, 'first line');
      await assertStyle(success.getByText("We'll keep you updated on Tomeweave news."), {
        'font-size': '12.8px', color: rgb(c.secondary),
      }, 'second line');
      const successClose = success.getByRole('button', { name: 'Close' });
      assert.equal(await successClose.getAttribute('title'), null);
      await assertStyle(successClose, closeLook, 'success close button');
    });
  });
}
