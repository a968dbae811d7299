import { lazy, Suspense, useState, type ComponentType } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { PageBoundary } from './PageBoundary';

// A page whose code fails to arrive the first time (the network went away) and arrives the next.
function Shell({ load }: { load: () => Promise<{ default: ComponentType }> }) {
  const [attempt, setAttempt] = useState(0);
  const [Page, setPage] = useState(() => lazy(load));
  return (
    <div>
      <nav>marco</nav>
      <PageBoundary
        key={attempt}
        onRetry={() => {
          setPage(() => lazy(load));
          setAttempt((a) => a + 1);
        }}
      >
        <Suspense fallback={<p>cargando</p>}>
          <Page />
        </Suspense>
      </PageBoundary>
    </div>
  );
}

describe('page boundary', () => {
  it('keeps a failed page inside the page area and draws it again on retry', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = vi
      .fn()
      .mockRejectedValueOnce(new Error('Unable to preload CSS'))
      .mockResolvedValue({ default: () => <p>página lista</p> });
    render(<Shell load={load} />);

    expect(await screen.findByRole('alert')).toHaveTextContent('No se pudo cargar esta página.');
    expect(screen.getByText('marco')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(await screen.findByText('página lista')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
