// The newsletter forms in Chromium through the harness, against the loopback mailing-list peer:
// the settings drawer's "Stay Updated" section and the editor's banner.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startHarness } from '../../../tests/lib/harness.mjs';
import { hex, TEST_API_KEY } from '../../../tests/lib/newsletterPeer.mjs';
import {
  askingStrip, assertNoBanner, backToLibrary, buttonOf, closeDrawer, fieldOf, freshLibrary, openBook,
  openDrawer, openStudio, sleep, startNewsletterStudio, storedFlags, successStrip, waitUntil,
} from './newsletterScreens.mjs';

// Long enough to close a form and open a book while the service has not answered yet.
const HOLD_MS = 3000;

const SCRIPT = {
  'refused-*': {
    status: 400,
    headers: [['Content-Type', 'application/json']],
    body_hex: hex('{"code":"invalid_parameter","message":"email is not valid"}'),
  },
  'unreachable-*': { drop_before_head: true },
  'leaky-*': { status: 401, echo: 'api-key' },
  'held-ok-*': { status: 201, delay_ms: HOLD_MS },
  'held-fail-*': { status: 500, delay_ms: HOLD_MS },
};

let studio;
let page;

before(async () => {
  studio = await startNewsletterStudio(SCRIPT);
  page = studio.page;
});

after(async () => {
  await studio?.stop();
});

const DRAWER_FAILURE = 'Could not subscribe. Please try again.';
const BANNER_FAILURE = 'Failed to subscribe. Please try again.';

// Each form, reached on a fresh library with the flags as given.
const FORMS = {
  async drawer(flags) {
    await freshLibrary(page, flags);
    return openDrawer(page);
  },
  async banner(flags) {
    await freshLibrary(page, flags);
    await openBook(page);
    await askingStrip(page).waitFor();
    return askingStrip(page);
  },
};

// The browser's own line for the host's refusal is not one of the page's entries.
const errorsSince = (mark) =>
  studio.console
    .slice(mark)
    .filter((m) => m.type === 'error' && !m.text.startsWith('Failed to load resource'))
    .map((m) => m.text);

async function waitForRequest(email) {
  await waitUntil(`the peer to receive ${email}`, () => studio.peer.emails().includes(email));
}

describe('which form shows, by the stored flags', () => {
  const cases = [
    { name: 'subscribed', local: 'true', form: false, banner: false },
    { name: 'the word in capitals', local: 'TRUE', form: true, banner: true },
    { name: 'a digit', local: '1', form: true, banner: true },
    { name: 'an empty text', local: '', form: true, banner: true },
    { name: 'no flag at all', form: true, banner: true },
    { name: 'dismissed for this session', session: 'true', form: true, banner: false },
    { name: 'a session flag other than "true"', session: 'True', form: true, banner: true },
  ];
  for (const c of cases) {
    const drawerShows = c.form ? 'offers its form' : 'shows the subscribed line';
    test(`${c.name}: the drawer ${drawerShows}, the banner is ${c.banner ? 'shown' : 'hidden'}`, async () => {
      const section = await FORMS.drawer({ local: c.local, session: c.session });
      if (c.form) {
        await fieldOf(section).waitFor();
        assert.equal(await section.getByText("You're subscribed — thanks!").count(), 0);
      } else {
        await section.getByText("You're subscribed — thanks!").waitFor();
        assert.equal(await section.getByRole('textbox').count(), 0);
        assert.equal(await section.getByRole('button').count(), 0);
      }
      await closeDrawer(page);

      await openBook(page);
      if (c.banner) await askingStrip(page).waitFor();
      else await assertNoBanner(page);
      // Reading the flags writes nothing.
      assert.deepEqual(await storedFlags(page), { local: c.local ?? null, session: c.session ?? null });
    });
  }

  test('a banner closed before subscribing stays away for the run and is back after a restart', async () => {
    const strip = await FORMS.banner();
    await strip.getByRole('button', { name: 'Hide for this session' }).click();
    await strip.waitFor({ state: 'detached' });
    assert.deepEqual(await storedFlags(page), { local: null, session: 'true' });

    await backToLibrary(page);
    await openBook(page);
    await assertNoBanner(page);

    // A new page has a new session, as a new start of the program has.
    const restarted = await studio.browser.context.newPage();
    try {
      await restarted.goto(studio.harness.url);
      await openBook(restarted);
      await askingStrip(restarted).waitFor();
    } finally {
      await restarted.close();
    }
  });
});

describe('addresses that are never sent', () => {
  for (const [formName, open] of Object.entries(FORMS)) {
    for (const address of ['', '   ']) {
      test(`${formName}: ${JSON.stringify(address)} keeps the button disabled, Enter sends nothing`, async () => {
        const element = await open();
        const field = fieldOf(element);
        await field.pressSequentially(address);
        assert.equal(await buttonOf(element).isDisabled(), true);
        const before = studio.peer.requests().length;
        await field.press('Enter');
        await sleep(500);
        assert.equal(studio.peer.requests().length, before);
        assert.equal(await buttonOf(element).textContent(), 'Subscribe');
        assert.equal(await field.isEnabled(), true);
      });
    }

    test(`${formName}: an address without an at sign is refused by the browser before it is sent`, async () => {
      const element = await open();
      const field = fieldOf(element);
      await field.pressSequentially('writer.example.com');
      const before = studio.peer.requests().length;
      await buttonOf(element).click();
      await field.press('Enter');
      await sleep(500);
      assert.equal(await field.evaluate((input) => input.validity.typeMismatch), true);
      assert.equal(studio.peer.requests().length, before);
      assert.equal(await buttonOf(element).textContent(), 'Subscribe');
      assert.deepEqual(await storedFlags(page), { local: null, session: null });
    });
  }
});

describe('a failed subscription', () => {
  const causes = [
    { name: 'the service refuses the address', prefix: 'refused' },
    { name: 'the service cannot be reached', prefix: 'unreachable' },
    { name: 'the service answers with the key', prefix: 'leaky' },
  ];
  for (const cause of causes) {
    test(`drawer, ${cause.name}: its fixed line, the address kept, nothing stored`, async () => {
      const email = `${cause.prefix}-drawer@example.com`;
      const section = await FORMS.drawer();
      const mark = studio.console.length;
      await fieldOf(section).fill(email);
      await buttonOf(section).click();
      const line = section.getByRole('alert');
      await line.waitFor();
      assert.equal(await line.textContent(), DRAWER_FAILURE);
      await assertFailedFormReady(section, email);
      await waitForRequest(email);

      // The reason is logged once, by the subscription call; the section adds nothing.
      const errors = errorsSince(mark);
      assert.equal(errors.length, 1, errors.join('\n'));
      assert.match(errors[0], /^Brevo subscription error: /);
      assertKeyNotSeen();

      // The line stays while typing and is gone from the form of the next opening.
      await fieldOf(section).press('End');
      await fieldOf(section).pressSequentially('x');
      assert.equal(await line.textContent(), DRAWER_FAILURE);
      await closeDrawer(page);
      const reopened = await openDrawer(page);
      assert.equal(await fieldOf(reopened).inputValue(), '');
      assert.equal(await reopened.getByRole('alert').count(), 0);
      assert.deepEqual(await storedFlags(page), { local: null, session: null });
    });

    test(`banner, ${cause.name}: its fixed line, the address kept, closing sets the session flag`, async () => {
      const email = `${cause.prefix}-banner@example.com`;
      const strip = await FORMS.banner();
      const mark = studio.console.length;
      await fieldOf(strip).fill(email);
      await buttonOf(strip).click();
      const line = strip.getByRole('alert');
      await line.waitFor();
      assert.equal(await line.textContent(), BANNER_FAILURE);
      await assertFailedFormReady(strip, email);
      await waitForRequest(email);
      assertBelow(await line.boundingBox(), await strip.getByRole('form').boundingBox());

      // The call's entry with the reason, then the banner's own with the thrown error.
      const errors = errorsSince(mark);
      assert.equal(errors.length, 2, errors.join('\n'));
      assert.match(errors[0], /^Brevo subscription error: /);
      assert.match(errors[1], /Error: /);
      assertKeyNotSeen();

      await strip.getByRole('button', { name: 'Hide for this session' }).click();
      await strip.waitFor({ state: 'detached' });
      assert.deepEqual(await storedFlags(page), { local: null, session: 'true' });
    });
  }

  test('without the mailing-list settings both forms show their fixed lines', async () => {
    const harness = await startHarness();
    let bare;
    try {
      bare = await openStudio(studio.browser, harness);
      const p = bare.page;
      const section = await openDrawer(p);
      await fieldOf(section).fill('writer@example.com');
      await buttonOf(section).click();
      await section.getByText(DRAWER_FAILURE).waitFor();
      await closeDrawer(p);

      await openBook(p);
      const strip = askingStrip(p);
      await fieldOf(strip).fill('writer@example.com');
      await buttonOf(strip).click();
      await strip.getByText(BANNER_FAILURE).waitFor();
      const logged = bare.console.filter((m) => m.type === 'error').map((m) => m.text);
      const reason = 'Brevo subscription error: Mailing list service is not configured';
      assert.ok(logged.includes(reason), logged.join('\n'));
      assert.deepEqual(await storedFlags(p), { local: null, session: null });
    } finally {
      await bare?.page.close();
      await harness.stop();
    }
  });
});

async function assertFailedFormReady(form, email) {
  assert.equal(await fieldOf(form).inputValue(), email);
  assert.equal(await fieldOf(form).isEnabled(), true);
  assert.equal(await buttonOf(form).isEnabled(), true);
  assert.equal(await buttonOf(form).textContent(), 'Subscribe');
  assert.deepEqual(await storedFlags(page), { local: null, session: null });
}

function assertBelow(lower, upper) {
  const below = lower.y >= upper.y + upper.height - 1;
  assert.ok(below, `${JSON.stringify(lower)} is not below ${JSON.stringify(upper)}`);
}

// Checked without printing the key, whatever the outcome.
function assertKeyNotSeen() {
  const seen = studio.console.some((m) => m.text.includes(TEST_API_KEY));
  assert.ok(!seen, 'the mailing-list key reached the page');
}

describe('a successful subscription', () => {
  test('from the drawer, by the keyboard: the subscribed line and the flag at once, no banner', async () => {
    const email = 'Writer.One@Example.com';
    const section = await FORMS.drawer();
    await fieldOf(section).focus();
    await page.keyboard.type(email);
    await page.keyboard.press('Enter');
    await section.getByText("You're subscribed — thanks!").waitFor();
    assert.deepEqual(await storedFlags(page), { local: 'true', session: null });
    assert.equal(await section.getByRole('textbox').count(), 0);
    await waitForRequest(email);
    assert.equal(JSON.parse(studio.peer.requests().at(-1).body).email, email);

    await closeDrawer(page);
    await openBook(page);
    await assertNoBanner(page);
  });

  test('from the banner: the success strip writes the flag only when it is closed', async () => {
    const email = 'Writer.Two@Example.com';
    const strip = await FORMS.banner();
    await fieldOf(strip).fill(email);
    await buttonOf(strip).click();
    const success = successStrip(page);
    await success.getByText("We'll keep you updated on Tomeweave news.").waitFor();
    await waitForRequest(email);
    assert.deepEqual(await storedFlags(page), { local: null, session: null });

    await success.getByRole('button', { name: 'Close' }).click();
    await success.waitFor({ state: 'detached' });
    assert.deepEqual(await storedFlags(page), { local: 'true', session: null });
    await assertNoBanner(page);

    await backToLibrary(page);
    const section = await openDrawer(page);
    await section.getByText("You're subscribed — thanks!").waitFor();
  });

  test('from the banner, leaving without closing the strip records nothing', async () => {
    const strip = await FORMS.banner();
    await fieldOf(strip).fill('writer.three@example.com');
    await buttonOf(strip).click();
    await successStrip(page).waitFor();

    await backToLibrary(page);
    assert.deepEqual(await storedFlags(page), { local: null, session: null });
    const section = await openDrawer(page);
    await fieldOf(section).waitFor();
    await closeDrawer(page);
    await openBook(page);
    await askingStrip(page).waitFor();
  });
});

describe('a request in flight', () => {
  test('drawer: the next submission clears the line, then a late success after closing counts', async () => {
    const section = await FORMS.drawer();
    await fieldOf(section).fill('refused-first@example.com');
    await buttonOf(section).click();
    await section.getByRole('alert').waitFor();

    const email = 'held-ok-drawer@example.com';
    await fieldOf(section).fill(email);
    await buttonOf(section).click();
    assert.equal(await buttonOf(section).textContent(), 'Subscribing...');
    assert.equal(await buttonOf(section).isDisabled(), true);
    assert.equal(await fieldOf(section).isDisabled(), true);
    assert.equal(await section.getByRole('alert').count(), 0);

    await closeDrawer(page);
    await openBook(page);
    const strip = askingStrip(page);
    await strip.waitFor();
    assert.equal((await storedFlags(page)).local, null, 'the service answered before the book was open');

    // The success lands while the banner is on screen; it goes at the banner's next drawing.
    await waitUntil('the late success to be stored', async () => (await storedFlags(page)).local === 'true');
    await fieldOf(strip).pressSequentially('a');
    await strip.waitFor({ state: 'detached' });

    await backToLibrary(page);
    const reopened = await openDrawer(page);
    await reopened.getByText("You're subscribed — thanks!").waitFor();
  });

  for (const outcome of [
    { name: 'success', email: 'held-ok-banner@example.com', logged: false },
    { name: 'failure', email: 'held-fail-banner@example.com', logged: true },
  ]) {
    test(`banner closed while waiting: a later ${outcome.name} is neither shown nor stored`, async () => {
      const strip = await FORMS.banner();
      const mark = studio.console.length;
      await fieldOf(strip).fill(outcome.email);
      await buttonOf(strip).click();
      assert.equal(await buttonOf(strip).textContent(), '...');
      assert.equal(await buttonOf(strip).isDisabled(), true);
      assert.equal(await fieldOf(strip).isDisabled(), true);
      const close = strip.getByRole('button', { name: 'Hide for this session' });
      assert.equal(await close.isEnabled(), true);
      await close.click();
      await strip.waitFor({ state: 'detached' });

      await waitForRequest(outcome.email);
      await sleep(HOLD_MS + 1000);
      assert.equal(await successStrip(page).count(), 0);
      assert.equal(await askingStrip(page).count(), 0);
      assert.deepEqual(await storedFlags(page), { local: null, session: 'true' });
      const errors = errorsSince(mark);
      if (outcome.logged) assert.equal(errors.length, 2, errors.join('\n'));
      else assert.deepEqual(errors, []);
    });
  }
});

test('no page errors along the way', () => {
  assert.deepEqual(studio.pageErrors, []);
});
