// Build-time configuration. Every value comes from a VEMRA_* variable at build time; the defaults
// point at the local backend so a plain build runs against `scripts/backend start`.
const env = import.meta.env;

function value(raw: string | undefined, fallback: string): string {
  const v = raw?.trim();
  return v ? v : fallback;
}

export const config = {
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
} as const;
