/** The "Stay Updated" section of the settings drawer. */
export function NewsletterSection() {
  return <section className="settings-newsletter" aria-label="Stay Updated" />;
}
