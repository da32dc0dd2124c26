import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { ModalProvider } from './modal/ModalProvider';
import { ErrorBoundary } from './shell/ErrorBoundary';
import './styles/theme.css';
import './styles/base.css';
import './styles/shell.css';
import './styles/modal.css';
import './styles/library.css';
import './styles/drawer.css';
import './styles/editor.css';
import './styles/newsletter.css';
import './styles/export.css';

export function mount(container: HTMLElement): void {
  createRoot(container).render(
    <StrictMode>
      <ErrorBoundary>
        <ModalProvider>
          <App />
        </ModalProvider>
      </ErrorBoundary>
    </StrictMode>,
  );
}
