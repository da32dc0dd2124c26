import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reloadPage } from './reloadPage';

interface Props {
  children: ReactNode;
}

interface State {
  failed: boolean;
}

/** Replaces a screen that failed to render with a way back in. */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error('Render error:', error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="error-screen" role="alert">
        <h1>Something went wrong.</h1>
        <button type="button" className="button button-primary" onClick={reloadPage}>
          Reload Application
        </button>
      </div>
    );
  }
}
