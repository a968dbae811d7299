import { describe, expect, it, vi } from 'vitest';
import { authStorageKey, checkPassword, type Backend } from './client';

function checkClient(error: { message: string } | null) {
  const signOut = vi.fn(async () => ({ error: null }));
  const client = {
    auth: {
      signInWithPassword: vi.fn(async () => ({ data: { user: error ? null : { id: 'u1' } }, error })),
      signOut,
    },
  } as unknown as Backend;
  return { client, signOut };
}

describe('password check', () => {
  it.each([
    ['a good password leaves no session behind on the backend', null, [[{ scope: 'local' }]]],
    ['a refused one made none to end', { message: 'Invalid login credentials' }, []],
  ])('%s', async (_, error, signOuts) => {
    const { client, signOut } = checkClient(error);
    const result = await checkPassword(client, 'ana@x.es', 'secreto1');
    expect(result.error).toEqual(error);
    expect(signOut.mock.calls).toEqual(signOuts);
  });

  it("names the session's storage as the auth library does by default", () => {
    expect(authStorageKey('http://127.0.0.1:54321')).toBe('sb-127-auth-token');
    expect(authStorageKey('https://abcd.example.co')).toBe('sb-abcd-auth-token');
  });
});
