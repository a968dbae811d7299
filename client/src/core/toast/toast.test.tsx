import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { ToastProvider, useToast } from './ToastProvider';

afterEach(() => vi.useRealTimers());

function Burst() {
  const { toast } = useToast();
  return (
    <button
      type="button"
      onClick={() => ['1', '2', '3', '4', '5', '6', '7'].forEach((n) => toast(`aviso ${n}`))}
    >
      disparar
    </button>
  );
}

describe('toasts', () => {
  it('seven toasts made at once leave one every 3 seconds, oldest first', async () => {
    vi.useFakeTimers();
    render(
      <ToastProvider>
        <Burst />
      </ToastProvider>,
    );
    fireEvent.click(screen.getByText('disparar'));
    const shown = () => screen.queryAllByText(/^aviso/).map((e) => e.textContent);
    expect(shown()).toHaveLength(7);
    await act(() => vi.advanceTimersByTimeAsync(2999));
    expect(shown()).toHaveLength(7);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(shown()[0]).toBe('aviso 2');
    for (let left = 6; left > 1; left -= 1) {
      await act(() => vi.advanceTimersByTimeAsync(3000));
      expect(shown()).toHaveLength(left - 1);
    }
    expect(shown()).toEqual(['aviso 7']);
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(shown()).toEqual([]);
  });
});

describe('toast announcements', () => {
  function Both() {
    const { toast } = useToast();
    return (
      <button type="button" onClick={() => (toast('Guardado'), toast('No se pudo guardar.', 'error'))}>
        avisar
      </button>
    );
  }

  it('notices land in a polite region present from the start; errors are alerts', () => {
    render(
      <ToastProvider>
        <Both />
      </ToastProvider>,
    );
    const polite = screen.getByRole('status');
    expect(polite).toHaveAttribute('aria-live', 'polite');
    expect(polite).toBeEmptyDOMElement();
    fireEvent.click(screen.getByText('avisar'));
    expect(polite).toHaveTextContent('Guardado');
    expect(screen.getByRole('alert')).toHaveTextContent('No se pudo guardar.');
    expect(polite).not.toHaveTextContent('No se pudo');
  });
});
