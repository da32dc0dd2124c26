// The same export in the desktop program, driven by WebKitWebDriver under an X server of its own:
// the book opened in its window, the cover picked, the export started and the program's own save
// dialog answered from the keyboard, which starts in the Documents folder with the book's name.
import { mkdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

import {
  bookScreens,
  closeSession,
  mainWindow,
  makeHome,
  newSession,
  programEnv,
  startDisplay,
  startDriver,
  untitledDialog,
  waitFor,
  xKeys,
} from '../../tests/desktop/desktop.mjs';
import { TITLE, makeParagraphs, seedBook } from './benchBook.mjs';
import { instrument, phases } from './pageFigures.mjs';

export async function measureDesktop(coverPath) {
  const display = await startDisplay();
  const home = makeHome();
  let driver;
  let session;
  try {
    seedBook(home.appData, makeParagraphs());
    const documents = join(home.home, 'Documents');
    mkdirSync(documents);
    driver = await startDriver(programEnv(display.display, home));
    session = await newSession(driver);
    const main = await mainWindow(display.display);
    const { button, element, type, manuscript } = bookScreens(session);
    const slow = { timeout: 120000 };

    await session.click(await button(`Open ${TITLE}`));
    await manuscript();
    await session.execute(`(${instrument})();`);
    await session.click(await button('Export'));
    await type(await element("//div[@role='dialog']//input[@type='file']"), coverPath);
    await element("//img[@alt='Cover preview']");

    await session.execute('__bench.calls.length = 0');
    await session.click(await button('Export EPUB'));
    await xKeys(display.display, (await untitledDialog(display.display, main)).id, 'Return');
    await waitFor('the export to end', () => session.execute('return __bench.saved !== null'), slow);
    // Frames go on being counted a little past the end.
    await new Promise((resolve) => setTimeout(resolve, 300));
    const run = await session.execute('return __bench');
    return { ...phases(run), file: statSync(join(documents, `${TITLE}.epub`)).size };
  } finally {
    if (session) await closeSession(session, driver).catch(() => {});
    await driver?.stop();
    await display.stop();
    home.remove();
  }
}
