// The host services the core uses, each through its host module loaded on demand. Only called
// inside the host (see hostEnv.inHost).
import { loadCredentials, loadDeepLink, loadOpener, loadProcess, loadUpdater } from '../host';

export async function deepLinkCurrent(): Promise<string[]> {
  return (await (await loadDeepLink()).getCurrent()) ?? [];
}

/** Calls `handler` with the URLs of every "deep-link://new-url" event; answers the unsubscribe. */
export async function onDeepLink(handler: (urls: string[]) => void): Promise<() => void> {
  return (await loadDeepLink()).onOpenUrl(handler);
}

export interface UpdateDescriptor {
  version: string;
  rid: number;
}

export async function checkForUpdate(): Promise<UpdateDescriptor | null> {
  return (await loadUpdater()).check();
}

export async function downloadAndInstall(rid: number): Promise<void> {
  const { Update } = await loadUpdater();
  await new Update({ rid, version: '', currentVersion: '', date: null, body: null }).downloadAndInstall();
}

export async function closeResource(rid: number): Promise<void> {
  const { Update } = await loadUpdater();
  await new Update({ rid, version: '', currentVersion: '', date: null, body: null }).close();
}

export async function restartProcess(): Promise<void> {
  await (await loadProcess()).relaunch();
}

export async function openInBrowser(url: string): Promise<void> {
  await (await loadOpener()).openUrl(url);
}

export async function readStoredPassword(email: string): Promise<string | null> {
  const value = await (await loadCredentials()).getPassword(email);
  return value ? value : null;
}

export async function storePassword(email: string, password: string): Promise<void> {
  await (await loadCredentials()).savePassword(email, password);
}

export async function forgetStoredPassword(email: string): Promise<void> {
  await (await loadCredentials()).deletePassword(email);
}
