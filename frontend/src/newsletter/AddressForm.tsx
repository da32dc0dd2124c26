import type { ReactNode } from 'react';
import type { SubscribeForm } from './useSubscribeForm';

interface Props {
  form: SubscribeForm;
  className: string;
  placeholder: string;
  submittingText: string;
  children?: ReactNode;
}

/** The e-mail field and its submit button; the browser's own address check stays on. */
export function AddressForm({ form, className, placeholder, submittingText, children }: Props) {
  return (
    <form className={className} aria-label="Subscribe to updates" onSubmit={form.onSubmit}>
      <input
        type="email"
        name="email"
        className="newsletter-field"
        aria-label="Email address"
        placeholder={placeholder}
        value={form.email}
        disabled={form.fieldDisabled}
        onChange={(event) => form.setEmail(event.target.value)}
      />
      <button type="submit" className="newsletter-button" disabled={form.buttonDisabled}>
        {form.submitting ? submittingText : 'Subscribe'}
      </button>
      {children}
    </form>
  );
}
