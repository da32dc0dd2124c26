import { LifeBuoy, Shield } from 'lucide-react';
import { openUrl } from '../ipc/opener';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';

// The host's opener admits exactly these two links.
export const PRIVACY_POLICY_URL = 'https://tomeweave.app/privacy';
export const SUPPORT_MAIL_URL = 'mailto:support@tomeweave.app';

export function SettingsLinks() {
  const { alert } = useModal();

  const open = async (url: string) => {
    try {
      await openUrl(url);
    } catch (error) {
      await alert('Failed to open link: ' + errorMessage(error), { title: 'Error', variant: 'danger' });
    }
  };

  return (
    <nav className="settings-links" aria-label="Links">
      <button type="button" className="settings-link" onClick={() => open(PRIVACY_POLICY_URL)}>
        <Shield size={16} aria-hidden="true" />
        Privacy Policy
      </button>
      <button type="button" className="settings-link" onClick={() => open(SUPPORT_MAIL_URL)}>
        <LifeBuoy size={16} aria-hidden="true" />
        Contact Support
      </button>
    </nav>
  );
}
