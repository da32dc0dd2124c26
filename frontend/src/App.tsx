import { lazy, Suspense, useState } from 'react';
import { BookList } from './library/BookList';
import { StartupScreen } from './shell/StartupScreen';
import { useStartup } from './shell/useStartup';
import { useTheme } from './shell/theme';
import type { BookRecord } from './storage/types';

const Editor = lazy(() => import('./editor/Editor'));

type Screen = { kind: 'library' } | { kind: 'editor'; book: BookRecord };

/** Shows the library or one book's editor; every switch creates the next screen afresh. */
export function App() {
  const [theme, setTheme] = useTheme();
  const ready = useStartup();
  const [screen, setScreen] = useState<Screen>({ kind: 'library' });
  const [visit, setVisit] = useState(0);

  const show = (next: Screen) => {
    setScreen(next);
    setVisit((n) => n + 1);
  };

  if (!ready) return <StartupScreen />;

  if (screen.kind === 'editor') {
    return (
      <Suspense fallback={<div className="loading-screen">Opening book...</div>}>
        <Editor
          key={visit}
          book={screen.book}
          onBack={() => show({ kind: 'library' })}
          theme={theme}
          setTheme={setTheme}
        />
      </Suspense>
    );
  }
  return <BookList key={visit} onOpenBook={(book) => show({ kind: 'editor', book })} />;
}
