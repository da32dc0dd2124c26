// The desktop program, driven over WebDriver: a subscription typed into the settings drawer reaches
// the mailing-list service (the loopback peer) with the typed address.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startNewsletterPeer } from '../lib/newsletterPeer.mjs';
import {
  closeSession, makeHome, newSession, programEnv, startDisplay, startDriver, waitFor,
} from './desktop.mjs';

describe('newsletter subscription in the desktop program', () => {
  let display;
  let home;
  let peer;
  let driver;
  let session;

  before(async () => {
    display = await startDisplay();
    home = makeHome();
    peer = await startNewsletterPeer();
    driver = await startDriver(programEnv(display.display, home, peer.env));
    session = await newSession(driver);
  });

  after(async () => {
    if (session) await closeSession(session, driver).catch(() => {});
    await driver?.stop();
    await peer?.stop();
    await display?.stop();
    home?.remove();
  });

  const findWhenThere = (css) => waitFor(css, () => session.find(css).catch(() => null));

  test('the drawer sends the typed address and shows the subscribed line', async () => {
    const email = 'Desktop.Writer@Example.com';
    await session.click(await findWhenThere('button[aria-label="Settings"]'));
    const field = await findWhenThere('[role="dialog"] input[type="email"]');
    await session.cmd('POST', `/element/${field}/value`, { text: email });
    await session.click(await findWhenThere('[role="dialog"] button[type="submit"]'));

    const drawerText = `return document.querySelector('[role="dialog"]').textContent`;
    await waitFor('the subscribed line', async () =>
      (await session.execute(drawerText)).includes("You're subscribed — thanks!"),
    );
    assert.deepEqual(peer.emails(), [email]);
    const [request] = peer.requests();
    assert.equal(request.method, 'POST');
    assert.equal(request.target, '/v3/contacts');
    assert.equal(await session.execute(`return localStorage.getItem('tomeweave_email_subscribed')`), 'true');
  });
});
