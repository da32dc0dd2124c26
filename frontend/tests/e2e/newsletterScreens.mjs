// What the newsletter suites share: the harness pointed at the loopback mailing-list peer, one
// Chromium page at the window's size with its console, and the ways to reach both forms.
import { launchBrowser } from '../../../tests/lib/browser.mjs';
import { startHarness } from '../../../tests/lib/harness.mjs';
import { startNewsletterPeer } from '../../../tests/lib/newsletterPeer.mjs';

export const EMAIL_SUBSCRIBED_KEY = 'tomeweave_email_subscribed';
export const DISMISSED_SESSION_KEY = 'tomeweave_subscription_dismissed_session';
export const BOOK = 'Night Train';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitUntil(what, probe, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// A page of the harness with a library holding one book; `console` collects every console line.
export async function openStudio(browser, harness) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  const studio = { page, harness, console: [], pageErrors: [] };
  page.on('console', (message) => studio.console.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => studio.pageErrors.push(error.message));
  await page.goto(harness.url);
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
  if ((await page.getByRole('button', { name: `Open ${BOOK}` }).count()) === 0) {
    await page.getByRole('button', { name: 'New Book' }).click();
    const form = page.getByRole('form', { name: 'New Book' });
    await form.getByLabel('Title', { exact: true }).fill(BOOK);
    await form.getByRole('button', { name: 'Create Book' }).click();
    await page.getByRole('button', { name: `Open ${BOOK}` }).waitFor();
  }
  return studio;
}

export async function startNewsletterStudio(script) {
  const peer = await startNewsletterPeer(script);
  const harness = await startHarness({ env: peer.env });
  const browser = await launchBrowser();
  const studio = await openStudio(browser, harness);
  return {
    ...studio,
    peer,
    browser,
    async stop() {
      await browser.close();
      await harness.stop();
      await peer.stop();
    },
  };
}

// The library screen afresh, with the two flags as given (undefined removes a flag).
export async function freshLibrary(page, { local, session, theme = 'dark' } = {}) {
  await page.evaluate(
    ([keys, values, theme]) => {
      const put = (store, key, value) => (value === null ? store.removeItem(key) : store.setItem(key, value));
      put(localStorage, keys[0], values[0]);
      put(sessionStorage, keys[1], values[1]);
      localStorage.setItem('tomeweave_theme', theme);
    },
    [[EMAIL_SUBSCRIBED_KEY, DISMISSED_SESSION_KEY], [local ?? null, session ?? null], theme],
  );
  await page.reload();
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
}

// A fresh page load stands in for the editor's way back: both discard the editor screen.
export async function backToLibrary(page) {
  await page.reload();
  await page.getByRole('heading', { name: 'My Library' }).waitFor();
}

export async function storedFlags(page) {
  return page.evaluate(
    ([local, session]) => ({ local: localStorage.getItem(local), session: sessionStorage.getItem(session) }),
    [EMAIL_SUBSCRIBED_KEY, DISMISSED_SESSION_KEY],
  );
}

export const drawer = (page) => page.getByRole('dialog', { name: 'Settings' });
export const drawerSection = (page) => drawer(page).getByRole('region', { name: 'Stay Updated' });

export async function openDrawer(page) {
  await page.getByRole('button', { name: 'Settings' }).click();
  await drawerSection(page).waitFor();
  return drawerSection(page);
}

// By the backdrop, left of the panel.
export async function closeDrawer(page) {
  await page.mouse.click(40, 300);
  await drawer(page).waitFor({ state: 'detached' });
}

export const askingStrip = (page) => page.getByRole('region', { name: 'Stay updated with Tomeweave' });
export const successStrip = (page) => page.getByRole('region', { name: "You're subscribed!" });

export async function openBook(page) {
  await page.getByRole('button', { name: `Open ${BOOK}` }).click();
  await page.getByRole('heading', { name: 'My Library' }).waitFor({ state: 'detached' });
  await page.getByText('Opening book...').waitFor({ state: 'detached' });
}

// Gives a banner that should not come the time it takes one to come.
export async function assertNoBanner(page) {
  await sleep(1000);
  const shown = (await askingStrip(page).count()) + (await successStrip(page).count());
  if (shown !== 0) throw new Error('the newsletter banner is on screen');
}

// The field and the button of a form, found by role inside the form's own element.
export const fieldOf = (form) => form.getByRole('textbox', { name: 'Email address' });
export const buttonOf = (form) => form.getByRole('button', { name: /^(Subscribe|Subscribing\.\.\.|\.\.\.)$/ });
