// The sidebar of a long outline in the desktop program, whose overlay scrollbar is drawn over the
// right edge of the list: every control of a row answers a real click at its centre, and an item
// added at the end of the list is brought into view.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { bookScreens, mainWindow, programSuite, waitFor, xClick, xKeys } from './desktop.mjs';

const TITLE = 'Long Outline';

const chapter = (title) => ({ id: crypto.randomUUID(), type: 'chapter', title, content: '' });

// 19 chapters, the last of them in a part, after the front matter of a new book.
function longOutline(stored) {
  const chapters = Array.from({ length: 18 }, (_, i) => chapter(`Chapter ${i + 1}`));
  const part = { ...chapter('Part One'), type: 'part', chapters: [chapter('Chapter 19')] };
  return { ...stored, body: [...chapters, part] };
}

describe('the sidebar of a long outline in the desktop program', () => {
  const program = programSuite();
  let ui;
  let main;

  const inPage = (script, ...args) => program.session.execute(script, ...args);
  const SIDEBAR = 'document.querySelector("aside[aria-label=Manuscript]")';
  // Turns the mouse wheel over the sidebar, as the writer scrolls it, until the list stands at its
  // end (button 5, down) or its start (button 4, up). Each turn is a pixel away from the last, since
  // xdotool's synchronous move waits long for a pointer that is already where it is sent.
  let turns = 0;
  const scrollSidebar = (to) =>
    waitFor(`the sidebar scrolled to its ${to}`, async () => {
      const [x, y] = await inPage(`const r = ${SIDEBAR}.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
      await xClick(program.display.display, main.x + x, main.y + y + (turns++ % 2), to === 'end' ? 5 : 4);
      return inPage(`const s = ${SIDEBAR}; return arguments[0] === 'end' ? s.scrollTop + s.clientHeight >= s.scrollHeight - 1 : s.scrollTop === 0;`, to);
    });
  // A click of the X pointer, as the writer's mouse gives it, at the centre of the control with that
  // accessible name, or of the element that selector finds.
  const clickCentre = async (name, selector = `[aria-label="${name}"]`) => {
    const [x, y] = await inPage(
      'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];',
      selector,
    );
    await xClick(program.display.display, main.x + x, main.y + y, 1);
  };
  const dialogTitle = () => inPage('return document.querySelector("[role=dialog] h2")?.textContent ?? null');
  const renamePromptOpens = async () => {
    await waitFor('the prompt "Rename"', async () => (await dialogTitle()) === 'Rename', { timeout: 15000 });
    await program.session.click(await ui.button('Cancel'));
    await waitFor('the prompt to close', async () => (await dialogTitle()) === null);
  };

  before(async () => {
    ui = bookScreens(program.session);
    await ui.createBook(TITLE);
    await ui.button(`Open ${TITLE}`);
    const data = join(program.home.appData, 'data');
    const book = JSON.parse(readFileSync(join(data, 'books.json'), 'utf8')).find((b) => b.title === TITLE);
    const outlineFile = join(data, 'content', book.dirName, 'structure.json');
    writeFileSync(outlineFile, JSON.stringify(longOutline(JSON.parse(readFileSync(outlineFile, 'utf8')))));
    await ui.openBook(TITLE);
    await ui.button('Rename Chapter 19');
    main = await mainWindow(program.display.display);
    assert.deepEqual([main.width, main.height], [800, 600]);
    const overflows = await inPage('const s = document.querySelector("aside[aria-label=Manuscript]"); return s.scrollHeight > s.clientHeight');
    assert.equal(overflows, true, 'the outline is longer than the sidebar');
  });

  for (const [what, name] of [
    ['a chapter', 'Rename Chapter 18'],
    ['a chapter in a part', 'Rename Chapter 19'],
  ]) {
    test(`a click at the centre of the rename button of ${what} near the end of the scrolled list opens the prompt`, async () => {
      await scrollSidebar('end');
      await clickCentre(name);
      await renamePromptOpens();
    });
  }

  test("a click at the centre of a part's add button near the end of the scrolled list adds a chapter", async () => {
    await scrollSidebar('end');
    await clickCentre('Add chapter to Part One');
    await ui.button('Rename Chapter 20');
  });

  const addWays = {
    'the mouse': async () => {
      await clickCentre('Add to Body');
      await ui.element("//div[@aria-label='Add to Body']/button[normalize-space()='Chapter']");
      await clickCentre('Chapter', '[role=group][aria-label="Add to Body"] button:first-child');
    },
    'the keyboard': async () => {
      await inPage('document.querySelector(`[aria-label="Add to Body"]`).focus()');
      await xKeys(program.display.display, main.id, 'Return', 'Tab', 'Return');
    },
  };
  for (const [way, add] of Object.entries(addWays)) {
    test(`a chapter added by ${way} at the end of the list from its top is in view, and its rename button answers`, async () => {
      await scrollSidebar('start');
      const added = `Chapter ${(await inPage('return document.querySelectorAll(\'[aria-label^="Rename Chapter "]\').length')) + 1}`;
      await add();
      await ui.button(`Rename ${added}`);
      const inView = () =>
        inPage(`
          const s = ${SIDEBAR}.getBoundingClientRect();
          const row = document.querySelector('[aria-current=page]');
          if (row?.textContent !== arguments[0]) return false;
          const r = row.getBoundingClientRect();
          // A scroll position is a whole number of pixels; the rows' heights need not be.
          return r.top >= s.top - 1 && r.bottom <= s.bottom + 1;`, added);
      await waitFor('the added chapter in view', inView, { timeout: 15000 });
      await clickCentre(`Rename ${added}`);
      await renamePromptOpens();
    });
  }
});
