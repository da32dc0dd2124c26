import { useId } from 'react';
import { Bell, Check } from 'lucide-react';
import { AddressForm } from '../newsletter/AddressForm';
import { isSubscribed, markSubscribed } from '../newsletter/flags';
import { useSubscribeForm } from '../newsletter/useSubscribeForm';

/** The "Stay Updated" section of the settings drawer. */
export function NewsletterSection() {
  const titleId = useId();
  const form = useSubscribeForm({
    initialStatus: () => (isSubscribed() ? 'done' : 'idle'),
    failureLine: 'Could not subscribe. Please try again.',
    onSuccess: markSubscribed,
  });

  return (
    <section className="newsletter-section" aria-labelledby={titleId}>
      <div className="newsletter-section-heading">
        <Bell size={16} aria-hidden="true" />
        <h3 id={titleId}>Stay Updated</h3>
      </div>
      <p className="newsletter-section-text">
        Get notified about new features, bug fixes, and new app launches from Tomeweave.
      </p>
      {form.status === 'done' ? (
        <p className="newsletter-section-subscribed" role="status">
          <Check size={16} aria-hidden="true" />
          You're subscribed — thanks!
        </p>
      ) : (
        <AddressForm
          form={form}
          className="newsletter-section-form"
          placeholder="writer@tomeweave.app"
          submittingText="Subscribing..."
        >
          {form.error && (
            <p className="newsletter-error" role="alert">
              {form.error}
            </p>
          )}
        </AddressForm>
      )}
    </section>
  );
}
