import { useCallback, useLayoutEffect, useState } from 'react';

export type Theme = 'dark' | 'light';
export type SetTheme = (theme: Theme) => void;

export const THEME_KEY = 'tomeweave_theme';

export function readStoredTheme(): Theme {
  try {
    return localStorage.getItem(THEME_KEY) === 'light' ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}

function storeTheme(theme: Theme): void {
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch (error) {
    console.warn('Could not store the theme:', error);
  }
}

/** The page's theme: kept in local storage and on the body's `data-theme`, where the styles read it. */
export function useTheme(): [Theme, SetTheme] {
  const [theme, setThemeState] = useState<Theme>(readStoredTheme);

  useLayoutEffect(() => {
    document.body.setAttribute('data-theme', theme);
  }, [theme]);

  const setTheme = useCallback((next: Theme) => {
    storeTheme(next);
    setThemeState(next);
  }, []);

  return [theme, setTheme];
}
