// The system's own applications: web, mail and phone links only (the host
// refuses local paths and other schemes).
import { invoke } from './bridge';

export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url });
}

/** Shows a file in the system's file manager. */
export function revealItemInDir(path: string): Promise<void> {
  return invoke<void>('plugin:opener|reveal_item_in_dir', { path });
}
