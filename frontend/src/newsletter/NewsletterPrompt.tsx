import { useId, useState } from 'react';
import { Check, Mail, X } from 'lucide-react';
import { AddressForm } from './AddressForm';
import { isDismissedThisSession, isSubscribed, markDismissedThisSession, markSubscribed } from './flags';
import { useSubscribeForm } from './useSubscribeForm';

/** The newsletter banner at the top of the editor's main column. */
export function NewsletterPrompt() {
  const titleId = useId();
  const [closed, setClosed] = useState(isDismissedThisSession);
  const form = useSubscribeForm({
    failureLine: 'Failed to subscribe. Please try again.',
    onFailure: (error) => console.error('Newsletter subscription failed:', error),
  });

  // Read at every drawing: a subscription made elsewhere hides the banner the next time it draws.
  if (closed || isSubscribed()) return null;

  // The success strip records the subscription only when it is closed: writing the flag at once
  // would hide the strip before it is read.
  const close = () => {
    if (form.status === 'done') markSubscribed();
    else markDismissedThisSession();
    setClosed(true);
  };

  if (form.status === 'done') {
    return (
      <section className="newsletter-prompt newsletter-prompt-success" aria-labelledby={titleId}>
        <div className="newsletter-prompt-content">
          <span className="newsletter-badge newsletter-badge-success">
            <Check size={18} aria-hidden="true" />
          </span>
          <div>
            <p id={titleId} className="newsletter-prompt-title">
              You're subscribed!
            </p>
            <p className="newsletter-prompt-text">We'll keep you updated on Tomeweave news.</p>
          </div>
        </div>
        <button type="button" className="newsletter-close" aria-label="Close" onClick={close}>
          <X size={18} aria-hidden="true" />
        </button>
      </section>
    );
  }

  return (
    <section className="newsletter-prompt" aria-labelledby={titleId}>
      <div className="newsletter-prompt-content newsletter-prompt-asking">
        <span className="newsletter-badge">
          <Mail size={18} aria-hidden="true" />
        </span>
        <div className="newsletter-prompt-body">
          <p id={titleId} className="newsletter-prompt-title">
            Stay updated with Tomeweave
          </p>
          <p className="newsletter-prompt-text">
            Get updates about new features, bug fixes, and new app launches.
          </p>
          <AddressForm
            form={form}
            className="newsletter-prompt-form"
            placeholder="Enter your email"
            submittingText="..."
          />
          {form.error && (
            <p className="newsletter-error" role="alert">
              {form.error}
            </p>
          )}
        </div>
      </div>
      <button type="button" className="newsletter-close" title="Hide for this session" onClick={close}>
        <X size={18} aria-hidden="true" />
      </button>
    </section>
  );
}
