// Window dragging in the desktop host: the page marks its drag regions and asks the host to move
// the window when one is pressed. In a browser the regions are ordinary areas.
import type { MouseEvent } from 'react';
import { inHost } from '../hostEnv';

interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

function invoke(command: string): void {
  const host = (window as { __VEMRA_HOST__?: HostBridge }).__VEMRA_HOST__;
  host?.invoke(command).catch((error: unknown) => console.error(`${command}:`, error));
}

// Presses on controls inside a region are theirs, never a drag.
const INTERACTIVE = 'button, a, input, textarea, select, [role="menuitem"], [role="button"], [data-no-drag]';

function onRegionMouseDown(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0) return;
  if ((event.target as Element).closest(INTERACTIVE)) return;
  event.preventDefault();
  invoke(event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging');
}

/** Props that make an element a window-drag region inside the host. */
export function dragRegion(): {
  'data-drag-region'?: '';
  onMouseDown?: (e: MouseEvent<HTMLElement>) => void;
} {
  return inHost() ? { 'data-drag-region': '', onMouseDown: onRegionMouseDown } : {};
}
