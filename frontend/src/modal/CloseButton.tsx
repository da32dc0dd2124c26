import { X } from 'lucide-react';

/** The close control at the end of a dialog's header; `label` names what it closes. */
export function CloseButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="icon-button" aria-label={label} title="Close" onClick={onClick}>
      <X size={18} aria-hidden="true" />
    </button>
  );
}
