import { RotateCcw } from 'lucide-react';
import { reloadPage } from '../shell/reloadPage';

export const MIGRATION_FLAG = 'migration_v1_complete';

/** Lets the start-up move books from the older release's storage once more. */
export function DataRecoveryBox() {
  const recover = () => {
    try {
      localStorage.removeItem(MIGRATION_FLAG);
    } catch (error) {
      console.error('Could not reset the migration flag:', error);
      return;
    }
    // Start-up runs again at once and looks for the older data.
    reloadPage();
  };

  return (
    <section className="settings-box">
      <h3>Data Recovery</h3>
      <p>If books from an earlier version of Tomeweave are missing, look for them again.</p>
      <button type="button" className="button button-ghost settings-box-button" onClick={recover}>
        <RotateCcw size={14} aria-hidden="true" />
        Recover Missing Books
      </button>
    </section>
  );
}
