// Configuration. Every value has a build-time default from a VEMRA_* variable (the defaults
// point at the local backend); at start the host's injected configuration, or in a browser the
// file config.json beside index.html, may replace any of them, so a packaged interface can be
// pointed at another backend without rebuilding.
const env = import.meta.env;

export interface Config {
  backendUrl: string;
  publishableKey: string;
  platformAdminId: string;
  helpUrl: string;
  storagePublicBase: string;
  videoService: string;
  faviconService: string;
  webUrl: string;
}

function value(raw: unknown, fallback: string): string {
  const v = typeof raw === 'string' ? raw.trim() : '';
  return v ? v : fallback;
}

export const buildConfig: Config = {
  backendUrl: value(env.VEMRA_BACKEND_URL, 'http://127.0.0.1:54321'),
  // The client library refuses an empty key; an unknown one is refused by the backend instead,
  // which shows as an ordinary sign-in error rather than a blank window.
  publishableKey: value(env.VEMRA_PUBLISHABLE_KEY, 'vemra-local-publishable-key'),
  platformAdminId: value(env.VEMRA_PLATFORM_ADMIN_ID, ''),
  helpUrl: value(env.VEMRA_HELP_URL, ''),
  storagePublicBase: value(env.VEMRA_STORAGE_PUBLIC_BASE, ''),
  videoService: value(env.VEMRA_VIDEO_SERVICE, ''),
  faviconService: value(env.VEMRA_FAVICON_SERVICE, ''),
  webUrl: value(env.VEMRA_WEB_URL, ''),
};

/**
 * The defaults with every known, non-empty text of `overrides` in their place; anything else
 * (unknown names, other types) is ignored. A backend address must be an http(s) address.
 */
export function mergeConfig(defaults: Config, overrides: unknown): Config {
  if (!overrides || typeof overrides !== 'object' || Array.isArray(overrides)) return defaults;
  const given = overrides as Record<string, unknown>;
  const merged = { ...defaults };
  for (const name of Object.keys(defaults) as (keyof Config)[]) {
    merged[name] = value(given[name], defaults[name]);
  }
  for (const name of ['backendUrl', 'storagePublicBase'] as const) {
    if (merged[name] && !/^https?:\/\/[^\s]+$/i.test(merged[name])) merged[name] = defaults[name];
  }
  return merged;
}

declare global {
  interface Window {
    /** Injected by the desktop host at document start, beside its bridge. */
    __VEMRA_CONFIG__?: unknown;
  }
}

let current: Config | null = null;

/** The configuration in force; fixed once read (clients made from it live as long as the page). */
export function config(): Config {
  current ??= mergeConfig(buildConfig, typeof window === 'undefined' ? undefined : window.__VEMRA_CONFIG__);
  return current;
}

/**
 * Reads the start-time configuration before anything uses it: the host's injected value when
 * present, else config.json beside index.html (missing or unreadable: the build's values).
 */
export async function loadRuntimeConfig(fetchFile: typeof fetch = (i, o) => fetch(i, o)): Promise<Config> {
  if (typeof window !== 'undefined' && window.__VEMRA_CONFIG__ !== undefined) return config();
  let file: unknown;
  try {
    // Beside index.html, whatever the address the page opened at (/proyectos/… included).
    const response = await fetchFile(new URL(`${env.BASE_URL}config.json`, window.location.origin).href, {
      cache: 'no-store',
    });
    if (response.ok) file = await response.json();
  } catch {
    // No file: the build's values.
  }
  current = mergeConfig(buildConfig, file);
  return current;
}
