/** The newsletter banner at the top of the editor's main column. */
export function NewsletterPrompt() {
  return null;
}
