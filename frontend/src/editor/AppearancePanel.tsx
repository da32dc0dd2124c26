import { useId } from 'react';
import { Moon, Sun } from 'lucide-react';
import { CloseButton } from '../modal/CloseButton';
import { DialogShell } from '../modal/DialogShell';
import type { SetTheme, Theme } from '../shell/theme';

interface Props {
  theme: Theme;
  setTheme: SetTheme;
  onClose: () => void;
}

const THEMES: { value: Theme; label: string; icon: typeof Sun }[] = [
  { value: 'dark', label: 'Dark', icon: Moon },
  { value: 'light', label: 'Light', icon: Sun },
];

/** The editor's appearance settings: the one place where the theme is switched. */
export function AppearancePanel({ theme, setTheme, onClose }: Props) {
  const titleId = useId();
  return (
    <DialogShell
      backdropClassName="panel-backdrop"
      className="appearance-panel"
      labelledBy={titleId}
      onDismiss={onClose}
    >
      <div className="panel-header">
        <h2 id={titleId}>Appearance</h2>
        <CloseButton label="Close appearance" onClick={onClose} />
      </div>
      <fieldset className="theme-choice">
        <legend>Theme</legend>
        {THEMES.map(({ value, label, icon: Icon }) => (
          <label key={value} className={`theme-option${theme === value ? ' is-active' : ''}`}>
            <input
              type="radio"
              name="theme"
              value={value}
              checked={theme === value}
              onChange={() => setTheme(value)}
            />
            <Icon size={16} aria-hidden="true" />
            {label}
          </label>
        ))}
      </fieldset>
    </DialogShell>
  );
}
