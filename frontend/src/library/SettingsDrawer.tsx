import { CloseButton } from '../modal/CloseButton';
import { DialogShell } from '../modal/DialogShell';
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
    <DialogShell
      backdropClassName="drawer-backdrop"
      testId="settings-backdrop"
      className="drawer"
      labelledBy="settings-drawer-title"
      onDismiss={onClose}
    >
      <header className="drawer-header">
        <h2 id="settings-drawer-title">Settings</h2>
        <CloseButton label="Close settings" onClick={onClose} />
      </header>
      <div className="drawer-body">
        <ProductBadge />
        <SettingsLinks />
        <DataRecoveryBox />
        <NewsletterSection />
        <AboutBox />
      </div>
      <footer className="drawer-footer">Made for writers. Your words stay yours.</footer>
    </DialogShell>
  );
}
