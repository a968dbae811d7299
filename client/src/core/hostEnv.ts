// Whether the interface runs inside the desktop host: the host injects its script bridge before
// the page's own scripts run, so its presence is known from the first line on.
export function inHost(): boolean {
  return (
    typeof window !== 'undefined' &&
    typeof (window as { __VEMRA_HOST__?: unknown }).__VEMRA_HOST__ === 'object'
  );
}

/** The host on macOS draws its window controls over the page, so a few bands are lower there. */
export function isMacHost(): boolean {
  return inHost() && /Mac/i.test(navigator.platform || navigator.userAgent);
}
