// Host access for the rest of the interface. Detection is immediate; each
// service module is loaded on demand, so the browser build never runs host code
// and the main module stays small.
export { isHost, NOT_IN_HOST } from './bridge';
export type { HostBridge, HostEvent } from './bridge';

export const loadDeepLink = () => import('./deepLink');
export const loadUpdater = () => import('./updater');
export const loadProcess = () => import('./process');
export const loadOpener = () => import('./opener');
export const loadCredentials = () => import('./credentials');
export const loadLocalFiles = () => import('./localFiles');
export const loadNativeCommands = () => import('./nativeCommands');
