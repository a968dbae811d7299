// Self-update: the host fetches the release manifest, downloads the package,
// checks its signature against the built-in public key and installs it.
import { hostBridge, invoke } from './bridge';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

interface Descriptor {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

export class Update {
  readonly rid: number;
  readonly version: string;
  readonly currentVersion: string;
  readonly date: string | null;
  readonly body: string | null;

  constructor(d: Descriptor) {
    this.rid = d.rid;
    this.version = d.version;
    this.currentVersion = d.currentVersion;
    this.date = d.date;
    this.body = d.body;
  }

  /** Downloads and verifies; nothing is installed yet. */
  download(onEvent?: (e: DownloadEvent) => void): Promise<void> {
    return withChannel('plugin:updater|download', this.rid, onEvent);
  }

  install(): Promise<void> {
    return invoke<void>('plugin:updater|install', { rid: this.rid });
  }

  /** Completes once the new version is installed; a package that fails its signature check is refused. */
  downloadAndInstall(onEvent?: (e: DownloadEvent) => void): Promise<void> {
    return withChannel('plugin:updater|download_and_install', this.rid, onEvent);
  }

  /** Releases the host's record of this update. */
  close(): Promise<void> {
    return invoke<void>('plugin:resources|close', { rid: this.rid });
  }
}

async function withChannel(command: string, rid: number, onEvent?: (e: DownloadEvent) => void): Promise<void> {
  if (!onEvent) {
    await invoke(command, { rid });
    return;
  }
  const bridge = hostBridge();
  const channel = bridge.channel((m) => onEvent(m as DownloadEvent));
  try {
    await invoke(command, { rid, onEvent: channel });
  } finally {
    bridge.closeChannel(channel);
  }
}

/** The available update, or null when there is none. */
export async function check(): Promise<Update | null> {
  const d = await invoke<Descriptor | null>('plugin:updater|check');
  return d && typeof d === 'object' && typeof d.version === 'string' ? new Update(d) : null;
}
