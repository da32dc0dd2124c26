export const EMAIL_SUBSCRIBED_KEY = 'tomeweave_email_subscribed';
export const DISMISSED_SESSION_KEY = 'tomeweave_subscription_dismissed_session';

// A flag is set only by the exact text "true"; a store the page cannot reach counts as unset.
function isSet(store: () => Storage, key: string): boolean {
  try {
    return store().getItem(key) === 'true';
  } catch {
    return false;
  }
}

// Losing a flag only shows a form again, so a failed write is logged and the form goes on.
function set(store: () => Storage, key: string): void {
  try {
    store().setItem(key, 'true');
  } catch (error) {
    console.warn(`Could not store ${key}:`, error);
  }
}

export const isSubscribed = () => isSet(() => localStorage, EMAIL_SUBSCRIBED_KEY);
export const markSubscribed = () => set(() => localStorage, EMAIL_SUBSCRIBED_KEY);
export const isDismissedThisSession = () => isSet(() => sessionStorage, DISMISSED_SESSION_KEY);
export const markDismissedThisSession = () => set(() => sessionStorage, DISMISSED_SESSION_KEY);
