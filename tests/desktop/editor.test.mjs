// The editor screen in the desktop program: a paragraph typed in the window is on disk and back on
// screen when the book is opened again.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  ELEMENT, closeSession, makeHome, newSession, programEnv, startDisplay, startDriver, waitFor,
} from './desktop.mjs';

describe('the editor in the desktop program', () => {
  let display;
  let home;
  let driver;
  let session;

  before(async () => {
    display = await startDisplay();
    home = makeHome();
    driver = await startDriver(programEnv(display.display, home));
    session = await newSession(driver);
  });

  after(async () => {
    if (session) await closeSession(session, driver).catch(() => {});
    await driver?.stop();
    await display?.stop();
    home?.remove();
  });

  // The first element the XPath expression finds, once it is there.
  const element = (xpath) =>
    waitFor(`the element ${xpath}`, async () => {
      try {
        return (await session.cmd('POST', '/element', { using: 'xpath', value: xpath }))[ELEMENT];
      } catch {
        return null;
      }
    });
  const button = (name) => element(`//button[normalize-space()='${name}' or @aria-label='${name}']`);
  const click = async (xpath) => session.click(await element(xpath));
  const type = async (target, text) => session.cmd('POST', `/element/${target}/value`, { text });
  const manuscriptText = () =>
    session.execute(`return document.querySelector('[aria-label="Manuscript text"]')?.textContent ?? null`);

  test('a paragraph typed in the window is there after going back and opening the book again', async () => {
    await session.click(await button('New Book'));
    await type(await element("//form//label[contains(., 'Title')]//input"), 'Desktop Draft');
    await session.click(await button('Create Book'));
    await session.click(await button('Open Desktop Draft'));

    const text = 'Written in the window, saved on disk.';
    const manuscript = await element("//*[@aria-label='Manuscript text']");
    await session.click(manuscript);
    await type(manuscript, text);
    await waitFor('the typed text', async () => (await manuscriptText()) === text);
    await click("//button[normalize-space()='Back to Library']");

    await session.click(await button('Open Desktop Draft'));
    await waitFor('the text after reopening', async () => (await manuscriptText()) === text);

    const data = join(home.appData, 'data');
    const readJson = (...path) => JSON.parse(readFileSync(join(data, ...path), 'utf8'));
    const book = readJson('books.json').find((b) => b.title === 'Desktop Draft');
    const structure = readJson('content', book.dirName, 'structure.json');
    const stored = readJson('content', book.dirName, `${structure.body[0].id}.json`);
    assert.deepEqual(stored.content[0], {
      type: 'paragraph',
      attrs: { textAlign: null },
      content: [{ type: 'text', text }],
    });
  });
});
