import { Component, type ReactNode } from 'react';
import { buttonClass } from '../ui';

interface Props {
  children: ReactNode;
  /** Draws the page again from a fresh load of its code. */
  onRetry(): void;
}

/**
 * Keeps a page's failure inside the page area: code that cannot be fetched (the network went
 * away while a part of the page was still on its way) or a part that fails to draw would
 * otherwise take the whole application off the screen, frame and unsaved work included.
 */
export class PageBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error('Error al mostrar la página:', error);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" data-testid="page-failed" className="mx-auto max-w-md py-16 text-center">
        <p className="text-sm font-semibold text-ink">No se pudo cargar esta página.</p>
        <p className="mt-1 text-sm text-muted">Revisa tu conexión e inténtalo de nuevo.</p>
        <button type="button" className={`${buttonClass.primary} mt-4`} onClick={this.props.onRetry}>
          Reintentar
        </button>
      </div>
    );
  }
}
