import { isHost } from '../host';

/** Whether the interface runs inside the desktop host (its script bridge is in the page). */
export function inHost(): boolean {
  return isHost();
}

/** The host on macOS draws its window controls over the page, so a few bands are lower there. */
export function isMacHost(): boolean {
  return inHost() && /Mac/i.test(navigator.platform || navigator.userAgent);
}
