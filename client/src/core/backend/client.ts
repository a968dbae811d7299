import {
  createClient,
  PostgrestError,
  type PostgrestSingleResponse,
  type Session,
  type SupabaseClient,
} from '@supabase/supabase-js';
import { config } from '../config';
import { answerOrUnreachable, createReachability, type Reachability } from './reachability';

export type Backend = SupabaseClient;

/** The key the auth library stores its session under by default for this backend address. */
export function authStorageKey(backendUrl: string = config().backendUrl): string {
  return `sb-${new URL(backendUrl).hostname.split('.')[0]}-auth-token`;
}

let reachability: Reachability | null = null;

/** Whether the shared client's backend answers; see reachability.ts. */
export function backendReachability(): Reachability {
  reachability ??= createReachability({
    base: (input, init) => fetch(input, init),
    probe: async () => {
      const { backendUrl, publishableKey } = config();
      await fetch(`${backendUrl}/auth/v1/health`, { headers: { apikey: publishableKey } });
      return true;
    },
  });
  return reachability;
}

/** The work's answer, or `offline()` once the shared client's backend is out of reach. */
export function answerUnlessOffline<T>(work: PromiseLike<T>, offline: () => T): Promise<T> {
  return answerOrUnreachable(work, offline, backendReachability());
}

/** A read's answer, or a failed answer once the shared client's backend is out of reach. */
export function readUnlessOffline<T>(
  work: PromiseLike<PostgrestSingleResponse<T>>,
): Promise<PostgrestSingleResponse<T>> {
  return answerUnlessOffline(work, () => ({
    success: false,
    data: null,
    count: null,
    status: 0,
    statusText: '',
    error: new PostgrestError({ message: 'el servidor no responde', details: '', hint: '', code: '' }),
  }));
}

function createShared(): Backend {
  const { backendUrl, publishableKey } = config();
  const client = createClient(backendUrl, publishableKey, {
    auth: {
      persistSession: true,
      autoRefreshToken: true,
      // In a browser a sign-in redirect lands on the page itself; the host uses deep links instead.
      detectSessionInUrl: true,
      // The library's own default, named so that a sign-out can forget it without the backend.
      storageKey: authStorageKey(backendUrl),
    },
    global: { fetch: backendReachability().fetch },
  });
  // The library only starts refreshing on a visibility change in some environments; start it now.
  void client.auth.startAutoRefresh();
  return client;
}

let shared: Backend | null = null;

/** The one backend client of the interface, created on first use and kept for the page's life. */
export function backend(): Backend {
  shared ??= createShared();
  return shared;
}

/**
 * Forgets the stored session without asking the backend (it may be out of reach): what the
 * auth library removes itself on a sign-out.
 */
export function forgetStoredSession(storage: Storage = window.localStorage): void {
  const key = authStorageKey();
  for (const k of [key, `${key}-code-verifier`, `${key}-user`]) {
    try {
      storage.removeItem(k);
    } catch {
      // Nothing stored.
    }
  }
}

/**
 * A client that keeps no session: a sign-in made with it never becomes the application's session.
 * Its own storage key keeps it from touching the shared client's stored session.
 */
export function createCheckClient(): Backend {
  const { backendUrl, publishableKey } = config();
  return createClient(backendUrl, publishableKey, {
    auth: {
      persistSession: false,
      autoRefreshToken: false,
      detectSessionInUrl: false,
      storageKey: 'vemra-check-auth',
    },
  });
}

/**
 * Checks an e-mail and password without touching the application's session, and ends the
 * check's own session on the backend at once (it would otherwise stay open there).
 */
export async function checkPassword(check: Backend, email: string, password: string) {
  const result = await check.auth.signInWithPassword({ email, password });
  if (!result.error) {
    const { error } = await check.auth.signOut({ scope: 'local' });
    if (error) console.error('Error al cerrar la sesión de comprobación:', error.message);
  }
  return result;
}

/**
 * The session stored by the shared client, read directly: at a start without the backend an
 * expired access token cannot be refreshed, yet the person is still signed in on this device.
 */
export function readStoredSession(storage: Storage = window.localStorage): Session | null {
  try {
    const raw = storage.getItem(authStorageKey());
    const stored = raw ? (JSON.parse(raw) as Session) : null;
    return stored?.user?.id && stored.refresh_token ? stored : null;
  } catch {
    return null;
  }
}
