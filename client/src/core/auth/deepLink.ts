export interface DeepLinkTokens {
  access_token: string;
  refresh_token: string;
  /** "recovery" for a password-reset link, "magiclink", "signup", … as the backend writes it. */
  type: string | null;
}

/**
 * Reads sign-in tokens from a deep-link URL. Only a URL containing "access_token=" counts; its
 * parameters are after the first "#", or after the first "?" when there is no "#". Both tokens
 * must be present.
 */
export function parseDeepLinkTokens(url: string): DeepLinkTokens | null {
  if (!url.includes('access_token=')) return null;
  const hash = url.indexOf('#');
  const query = url.indexOf('?');
  const start = hash !== -1 ? hash : query;
  if (start === -1) return null;
  const params = new URLSearchParams(url.slice(start + 1));
  const access = params.get('access_token');
  const refresh = params.get('refresh_token');
  if (!access || !refresh) return null;
  return { access_token: access, refresh_token: refresh, type: params.get('type') };
}
