import { describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useRevealed } from './useRevealed';
import { EMPTY_ACCOUNT_FORM, formFromAccount, profileHref, upsertArgs } from './vaultForm';

describe('vault procedure arguments', () => {
  const target = { company: 'co', client: 'cl' };

  it.each([
    ['an empty password keeps the stored one', '', null],
    ['blanks are sent as typed', '   ', '   '],
    ['a password is sent untrimmed', ' clave ', ' clave '],
  ])('%s', (_, password, secret) => {
    const args = upsertArgs({ ...EMPTY_ACCOUNT_FORM, password, notes: '  ', handle: ' @acme ' }, { accountId: 'id', ...target });
    expect(args).toEqual({
      p_id: 'id',
      p_company: 'co',
      p_client: 'cl',
      p_platform: 'instagram',
      p_handle: '@acme',
      p_profile_url: null,
      p_login_email: null,
      p_secret: secret,
      p_notes: null,
    });
  });

  it('an edited account opens with an empty password', () => {
    const form = formFromAccount({
      id: 'a',
      company_id: 'co',
      client_id: 'cl',
      platform: 'x',
      handle: '@h',
      profile_url: null,
      login_email: 'l@x.test',
      has_secret: true,
      notes: null,
      created_at: '2025-01-01',
    });
    expect(form.password).toBe('');
    expect(upsertArgs(form, { accountId: 'a', ...target }).p_secret).toBeNull();
  });

  it.each([
    ['https://instagram.com/acme', 'https://instagram.com/acme'],
    ['HTTP://x.com', 'HTTP://x.com'],
    ['instagram.com/acme', 'https://instagram.com/acme'],
    ['  ', null],
    [null, null],
    ['javascript:alert(1)', null],
    ['data:text/html,hi', null],
  ])('profile %j opens %j', (url, want) => expect(profileHref(url)).toBe(want));
});

describe('revealing', () => {
  it('asks the backend once per reveal and never to hide', async () => {
    const reveal = vi.fn(async (id: string) => ({ value: id === 'empty' ? null : `clave-${id}` }));
    const { result } = renderHook(() => useRevealed('cl', reveal, () => {}));

    await act(() => result.current.toggle('a'));
    expect(result.current.revealed).toEqual({ a: 'clave-a' });
    await act(() => result.current.toggle('a'));
    expect(result.current.revealed).toEqual({});
    await act(() => result.current.toggle('a'));
    await act(() => result.current.toggle('empty'));
    expect(result.current.revealed).toEqual({ a: 'clave-a', empty: '' });
    expect(reveal.mock.calls.map((c) => c[0])).toEqual(['a', 'a', 'empty']);
  });

  it('a failed reveal shows nothing and reports; another client shows none of the first\'s', async () => {
    const onFailure = vi.fn();
    const reveal = vi.fn(async (id: string) => (id === 'bad' ? { failed: true as const } : { value: 'x' }));
    const { result, rerender } = renderHook(({ client }) => useRevealed(client, reveal, onFailure), {
      initialProps: { client: 'one' },
    });
    await act(() => result.current.toggle('bad'));
    expect(onFailure).toHaveBeenCalledOnce();
    await act(() => result.current.toggle('ok'));
    expect(result.current.revealed).toEqual({ ok: 'x' });
    rerender({ client: 'two' });
    expect(result.current.revealed).toEqual({});
  });
});
