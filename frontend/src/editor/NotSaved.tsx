import { CloudOff } from 'lucide-react';

/** Tells the writer that changes wait for a write that failed; shown on every screen while they do. */
export function NotSaved() {
  return (
    <span
      className="save-status"
      role="status"
      title="Some changes could not be saved yet. They are kept and tried again until they are saved."
    >
      <CloudOff size={14} aria-hidden="true" />
      Not saved
    </span>
  );
}
