import type { SetTheme, Theme } from '../shell/theme';
import type { BookRecord } from '../storage/types';

export interface EditorProps {
  book: BookRecord;
  onBack: () => void;
  theme: Theme;
  setTheme: SetTheme;
}
