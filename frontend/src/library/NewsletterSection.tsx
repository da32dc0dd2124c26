import { useId } from 'react';
import { Bell, Check } from 'lucide-react';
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
        <form className="newsletter-section-form" aria-label="Subscribe to updates" onSubmit={form.onSubmit}>
          <input
            type="email"
            name="email"
            className="newsletter-field"
            aria-label="Email address"
            placeholder="writer@tomeweave.app"
            value={form.email}
            disabled={form.fieldDisabled}
            onChange={(event) => form.setEmail(event.target.value)}
          />
          <button type="submit" className="newsletter-button" disabled={form.buttonDisabled}>
            {form.submitting ? 'Subscribing...' : 'Subscribe'}
          </button>
          {form.error && (
            <p className="newsletter-error" role="alert">
              {form.error}
            </p>
          )}
        </form>
      )}
    </section>
  );
}
