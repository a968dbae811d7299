// Deep links of the "vemra" scheme: the URLs that launched the app and those a
// later launch hands to the running window.
import { hostBridge, invoke } from './bridge';

export const NEW_URL_EVENT = 'deep-link://new-url';

/** The URLs the app was launched with, or null. */
export async function getCurrent(): Promise<string[] | null> {
  const urls = await invoke<unknown>('plugin:deep-link|get_current');
  return Array.isArray(urls) ? urls.filter((u): u is string => typeof u === 'string') : null;
}

/** Calls `handler` with the URLs of every later launch; resolves to the unsubscribe. */
export function onOpenUrl(handler: (urls: string[]) => void): Promise<() => void> {
  return hostBridge().listen<unknown>(NEW_URL_EVENT, (event) => {
    const urls = Array.isArray(event.payload) ? event.payload : [];
    handler(urls.filter((u): u is string => typeof u === 'string'));
  });
}
