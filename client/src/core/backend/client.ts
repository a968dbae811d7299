import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { config } from '../config';

export type Backend = SupabaseClient;

function createShared(): Backend {
  const client = createClient(config.backendUrl, config.publishableKey, {
    auth: {
      persistSession: true,
      autoRefreshToken: true,
      // In a browser a sign-in redirect lands on the page itself; the host uses deep links instead.
      detectSessionInUrl: true,
    },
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
 * A client that keeps no session: a sign-in made with it never becomes the application's session.
 * Its own storage key keeps it from touching the shared client's stored session.
 */
export function createCheckClient(): Backend {
  return createClient(config.backendUrl, config.publishableKey, {
    auth: {
      persistSession: false,
      autoRefreshToken: false,
      detectSessionInUrl: false,
      storageKey: 'vemra-check-auth',
    },
  });
}
