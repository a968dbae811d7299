// The host services the core needs, reached through the host's script bridge. Every function here
// is only called inside the host (see hostEnv.inHost).

interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: unknown) => void): (() => void) | Promise<() => void>;
}

function bridge(): HostBridge {
  const host = (window as { __VEMRA_HOST__?: HostBridge }).__VEMRA_HOST__;
  if (!host) throw new Error('El puente del anfitrión no está disponible');
  return host;
}

export async function deepLinkCurrent(): Promise<string[]> {
  const urls = await bridge().invoke('plugin:deep-link|get_current');
  return Array.isArray(urls) ? urls.filter((u): u is string => typeof u === 'string') : [];
}

/** Calls `handler` with the URLs of every "deep-link://new-url" event; answers the unsubscribe. */
export async function onDeepLink(handler: (urls: string[]) => void): Promise<() => void> {
  const unlisten = await bridge().listen('deep-link://new-url', (event) => {
    const payload =
      event && typeof event === 'object' && 'payload' in event
        ? (event as { payload: unknown }).payload
        : event;
    const urls = Array.isArray(payload) ? payload : [payload];
    handler(urls.filter((u): u is string => typeof u === 'string'));
  });
  return unlisten;
}

export interface UpdateDescriptor {
  version: string;
  currentVersion?: string;
  date?: string | null;
  body?: string | null;
  rid: number;
}

export async function checkForUpdate(): Promise<UpdateDescriptor | null> {
  const update = (await bridge().invoke('plugin:updater|check')) as UpdateDescriptor | null | undefined;
  return update && typeof update === 'object' && update.version ? update : null;
}

export async function downloadAndInstall(rid: number): Promise<void> {
  await bridge().invoke('plugin:updater|download_and_install', { rid });
}

export async function closeResource(rid: number): Promise<void> {
  await bridge().invoke('plugin:resources|close', { rid });
}

export async function restartProcess(): Promise<void> {
  await bridge().invoke('plugin:process|restart');
}

export async function openInBrowser(url: string): Promise<void> {
  await bridge().invoke('plugin:opener|open_url', { url });
}

export async function readStoredPassword(email: string): Promise<string | null> {
  const value = await bridge().invoke('plugin:credentials|get_password', { email });
  return typeof value === 'string' && value ? value : null;
}

export async function storePassword(email: string, password: string): Promise<void> {
  await bridge().invoke('plugin:credentials|save_password', { email, password });
}

export async function forgetStoredPassword(email: string): Promise<void> {
  await bridge().invoke('plugin:credentials|delete_password', { email });
}
