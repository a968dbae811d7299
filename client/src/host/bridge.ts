// The desktop host's script bridge as the interface sees it. The host injects
// `window.__VEMRA_HOST__` before any page script runs, so its presence is the
// host detection; in an ordinary browser every host-only step is skipped.

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface HostBridge {
  /**
   * Answers the command's value, or rejects with the host's error text (a string).
   * Uint8Array arguments and byte answers cross the bridge as bytes.
   */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Resolves to the function that stops listening. */
  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => void>;
  /** A numbered callback the host can post messages to (progress of long commands). */
  channel(onmessage: (message: unknown) => void): number;
  closeChannel(id: number): void;
}

declare global {
  interface Window {
    __VEMRA_HOST__?: HostBridge;
  }
}

export function isHost(): boolean {
  return typeof window !== 'undefined' && typeof window.__VEMRA_HOST__ === 'object' && window.__VEMRA_HOST__ !== null;
}

export const NOT_IN_HOST = 'Esta función solo está disponible en la aplicación de escritorio';

export function hostBridge(): HostBridge {
  if (!isHost()) throw NOT_IN_HOST;
  return window.__VEMRA_HOST__!;
}

export async function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return (await hostBridge().invoke(command, args)) as T;
}
