import { afterEach, describe, expect, it } from 'vitest';
import type { HostBridge, HostEvent } from './bridge';
import { isHost, loadDeepLink, loadLocalFiles, loadNativeCommands, loadUpdater, NOT_IN_HOST } from './index';

// The bridge as the host injects it, recording calls and answering from a table.
function installHost(answers: Record<string, unknown>) {
  const calls: { command: string; args?: Record<string, unknown> }[] = [];
  const channels = new Map<number, (m: unknown) => void>();
  const listeners = new Map<string, (e: HostEvent) => void>();
  const host: HostBridge = {
    invoke: async (command, args) => {
      calls.push({ command, args });
      const answer = answers[command];
      if (typeof answer === 'function') return answer(args, channels);
      if (answer instanceof Error) throw answer.message;
      return answer;
    },
    listen: async (event, handler) => {
      listeners.set(event, handler as (e: HostEvent) => void);
      return () => listeners.delete(event);
    },
    channel: (cb) => {
      const id = channels.size + 1;
      channels.set(id, cb);
      return id;
    },
    closeChannel: (id) => void channels.delete(id),
  };
  window.__VEMRA_HOST__ = host;
  return { calls, channels, listeners };
}

afterEach(() => {
  delete window.__VEMRA_HOST__;
});

describe('host detection', () => {
  it('is the presence of the injected bridge', async () => {
    expect(isHost()).toBe(false);
    const { getCurrent } = await loadDeepLink();
    await expect(getCurrent()).rejects.toBe(NOT_IN_HOST);
    installHost({ 'plugin:deep-link|get_current': null });
    expect(isHost()).toBe(true);
    await expect(getCurrent()).resolves.toBeNull();
  });
});

describe('native commands and local files', () => {
  it('compress_to_webp sends the bytes with quality and maxDim and answers bytes', async () => {
    const webp = new Uint8Array([82, 73, 70, 70, 0, 255]);
    const { calls } = installHost({ compress_to_webp: webp });
    const { compressToWebp } = await loadNativeCommands();
    await expect(compressToWebp(new Uint8Array([1, 2, 3]), 0.85, 1280)).resolves.toEqual(webp);
    expect(calls).toEqual([
      { command: 'compress_to_webp', args: { bytes: new Uint8Array([1, 2, 3]), quality: 0.85, maxDim: 1280 } },
    ]);
  });

  it('errors keep the host text', async () => {
    installHost({ compress_to_webp: new Error('Error al cargar imagen: formato desconocido') });
    const { compressToWebp } = await loadNativeCommands();
    await expect(compressToWebp(new Uint8Array([37, 80, 68, 70]))).rejects.toBe(
      'Error al cargar imagen: formato desconocido',
    );
  });

  it('disk space answers total and free', async () => {
    installHost({ get_disk_space: [536870912000, 268435456000] });
    const { getDiskSpace } = await loadNativeCommands();
    await expect(getDiskSpace()).resolves.toEqual({ total: 536870912000, free: 268435456000 });
  });

  it('local copies are written as bytes under a relative path', async () => {
    const { calls } = installHost({ 'plugin:local-files|write_file': null, 'plugin:local-files|exists': true });
    const files = await loadLocalFiles();
    await files.writeFile('c1/projects/p1/k.jpg', new Uint8Array([255, 216, 255]));
    await expect(files.exists('c1/projects/p1/k.jpg')).resolves.toBe(true);
    expect(calls[0]).toEqual({
      command: 'plugin:local-files|write_file',
      args: { path: 'c1/projects/p1/k.jpg', data: new Uint8Array([255, 216, 255]) },
    });
  });
});

describe('services', () => {
  it('deep-link events hand their URL lists to the handler until unsubscribed', async () => {
    const { listeners } = installHost({});
    const { onOpenUrl, NEW_URL_EVENT } = await loadDeepLink();
    const seen: string[][] = [];
    const stop = await onOpenUrl((urls) => seen.push(urls));
    listeners.get(NEW_URL_EVENT)!({ event: NEW_URL_EVENT, id: 1, payload: ['vemra://a#access_token=x', 5] });
    expect(seen).toEqual([['vemra://a#access_token=x']]);
    stop();
    expect(listeners.has(NEW_URL_EVENT)).toBe(false);
  });

  it('an update reports progress through a channel that is closed afterwards', async () => {
    const { calls, channels } = installHost({
      'plugin:updater|check': { rid: 3, version: '0.2.0', currentVersion: '0.1.0', date: null, body: 'Notas' },
      'plugin:updater|download_and_install': (args: { onEvent: number }, chans: Map<number, (m: unknown) => void>) => {
        chans.get(args.onEvent)!({ event: 'Started', data: { contentLength: 10 } });
        chans.get(args.onEvent)!({ event: 'Progress', data: { chunkLength: 10 } });
        chans.get(args.onEvent)!({ event: 'Finished' });
        return null;
      },
    });
    const { check } = await loadUpdater();
    const update = await check();
    expect(update?.version).toBe('0.2.0');
    const events: string[] = [];
    await update!.downloadAndInstall((e) => events.push(e.event));
    expect(events).toEqual(['Started', 'Progress', 'Finished']);
    expect(calls[1].args).toEqual({ rid: 3, onEvent: 1 });
    expect(channels.size).toBe(0);
  });

  it('no update is null', async () => {
    installHost({ 'plugin:updater|check': null });
    const { check } = await loadUpdater();
    await expect(check()).resolves.toBeNull();
  });
});
