import { describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { QueryClient } from '@tanstack/react-query';
import type { Backend } from '../../core/backend/client';
import { renderSignedIn } from '../../test/providers';
import { VaultCard } from './VaultCard';

const ACCOUNT = {
  id: 'a1',
  company_id: 'c1',
  client_id: 'k1',
  platform: 'instagram',
  handle: '@acme',
  profile_url: null,
  login_email: null,
  has_secret: true,
  notes: null,
  created_at: '2025-01-01T00:00:00Z',
};

/** A backend answering the account list, and procedure calls through `rpc`. */
function fakeBackend(rpc: (name: string, args: Record<string, unknown>) => { data: unknown; error: unknown }) {
  const chain: Record<string, unknown> = {};
  for (const m of ['select', 'eq', 'order']) chain[m] = () => chain;
  chain.range = async () => ({ data: [ACCOUNT], error: null, count: 1 });
  return {
    from: () => chain,
    rpc: vi.fn(async (name: string, args: Record<string, unknown>) => rpc(name, args)),
  } as unknown as Backend & { rpc: ReturnType<typeof vi.fn> };
}

function setup(rpc: Parameters<typeof fakeBackend>[0]) {
  const writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  const backend = fakeBackend(rpc);
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  renderSignedIn(<VaultCard companyId="c1" clientId="k1" client={backend} />, { queryClient });
  return { backend, writeText, queryClient };
}

describe('the vault card', () => {
  it('copies nothing while hidden; a reveal asks once and stays out of the cache', async () => {
    const { backend, writeText, queryClient } = setup(() => ({ data: 'clave-1', error: null }));
    const copy = await screen.findByRole('button', { name: 'Copiar (revela primero)' });
    fireEvent.click(copy);
    fireEvent.click(screen.getByRole('button', { name: 'Mostrar' }));
    await screen.findByText('clave-1');
    fireEvent.click(copy);
    await waitFor(() => expect(writeText).toHaveBeenCalledWith('clave-1'));
    expect(writeText).toHaveBeenCalledOnce();
    expect(backend.rpc).toHaveBeenCalledOnce();
    expect(JSON.stringify(queryClient.getQueryCache().getAll().map((q) => q.state.data))).not.toContain('clave-1');
  });

  it('a failed save keeps the dialog with what was typed and says so', async () => {
    setup(() => ({ data: null, error: { message: 'refused' } }));
    fireEvent.click(await screen.findByRole('button', { name: 'Editar cuenta de Instagram' }));
    const password = screen.getByLabelText('Contraseña / token (opcional)');
    expect(password).toHaveValue('');
    expect(password).toHaveAttribute('autocomplete', 'new-password');
    fireEvent.change(password, { target: { value: 'nueva clave' } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('No se pudo guardar la cuenta.')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Editar acceso' })).toBeInTheDocument();
    expect(screen.getByLabelText('Contraseña / token (opcional)')).toHaveValue('nueva clave');
  });
});
