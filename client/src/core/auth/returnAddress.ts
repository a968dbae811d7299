import { inHost } from '../hostEnv';

/** Where the desktop host receives sign-in tokens from the system browser and e-mail links. */
export const HOST_AUTH_CALLBACK = 'vemra://auth-callback';

/** The interface's own origin followed by "/": where a browser sign-in or e-mail link lands. */
export function browserReturnAddress(): string {
  return `${window.location.origin}/`;
}

/**
 * Return address for e-mail links. Inside the host the page's origin is the host's own scheme,
 * which a link opened in the system browser cannot reach; the deep link brings the tokens back.
 */
export function emailReturnAddress(): string {
  return inHost() ? HOST_AUTH_CALLBACK : browserReturnAddress();
}
