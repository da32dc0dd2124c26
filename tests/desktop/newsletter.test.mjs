// The desktop program, driven over WebDriver: a subscription typed into the settings drawer reaches
// the mailing-list service (the loopback peer) with the typed address.
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';

import { startNewsletterPeer } from '../lib/newsletterPeer.mjs';
import { programSuite, waitFor } from './desktop.mjs';

describe('newsletter subscription in the desktop program', () => {
  let peer;
  const program = programSuite({ env: async () => (peer = await startNewsletterPeer()).env });

  after(() => peer?.stop());

  const findWhenThere = (css) => waitFor(css, () => program.session.find(css).catch(() => null));

  test('the drawer sends the typed address and shows the subscribed line', async () => {
    const email = 'Desktop.Writer@Example.com';
    await program.session.click(await findWhenThere('button[aria-label="Settings"]'));
    const field = await findWhenThere('[role="dialog"] input[type="email"]');
    await program.session.cmd('POST', `/element/${field}/value`, { text: email });
    await program.session.click(await findWhenThere('[role="dialog"] button[type="submit"]'));

    const drawerText = `return document.querySelector('[role="dialog"]').textContent`;
    await waitFor('the subscribed line', async () =>
      (await program.session.execute(drawerText)).includes("You're subscribed — thanks!"),
    );
    assert.deepEqual(peer.emails(), [email]);
    const [request] = peer.requests();
    assert.equal(request.method, 'POST');
    assert.equal(request.target, '/v3/contacts');
    assert.equal(await program.session.execute(`return localStorage.getItem('tomeweave_email_subscribed')`), 'true');
  });
});
