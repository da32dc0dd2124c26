import { X } from 'lucide-react';
import { AboutBox } from './AboutBox';
import { DataRecoveryBox } from './DataRecoveryBox';
import { NewsletterSection } from './NewsletterSection';
import { ProductBadge } from './ProductBadge';
import { SettingsLinks } from './SettingsLinks';

interface Props {
  onClose: () => void;
}

/** The panel at the right edge of the library screen; it exists only while open. */
export function SettingsDrawer({ onClose }: Props) {
  return (
    <div className="drawer-layer">
      <div className="drawer-backdrop" data-testid="settings-backdrop" onClick={onClose} />
      <aside className="drawer" role="dialog" aria-modal="true" aria-labelledby="settings-drawer-title">
        <header className="drawer-header">
          <h2 id="settings-drawer-title">Settings</h2>
          <button
            type="button"
            className="icon-button"
            aria-label="Close settings"
            title="Close"
            onClick={onClose}
          >
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="drawer-body">
          <ProductBadge />
          <SettingsLinks />
          <DataRecoveryBox />
          <NewsletterSection />
          <AboutBox />
        </div>
        <footer className="drawer-footer">Made for writers. Your words stay yours.</footer>
      </aside>
    </div>
  );
}
