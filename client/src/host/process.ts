import { invoke } from './bridge';

/** Starts the app again (into a freshly installed version, after an update). */
export function relaunch(): Promise<void> {
  return invoke<void>('plugin:process|restart');
}
