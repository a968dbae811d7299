// One remembered password per e-mail address, held by the operating system's
// credential store (never in local storage or a file).
import { invoke } from './bridge';

export function savePassword(email: string, password: string): Promise<void> {
  return invoke<void>('plugin:credentials|save_password', { email, password });
}

export async function getPassword(email: string): Promise<string | null> {
  const value = await invoke<unknown>('plugin:credentials|get_password', { email });
  return typeof value === 'string' ? value : null;
}

/** Removing an entry that does not exist succeeds. */
export function deletePassword(email: string): Promise<void> {
  return invoke<void>('plugin:credentials|delete_password', { email });
}
