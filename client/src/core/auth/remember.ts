import { inHost } from '../hostEnv';
import { forgetStoredPassword, readStoredPassword, storePassword } from '../hostServices';

export const REMEMBER_KEY = 'vemra-remember';
export const REMEMBER_EMAIL_KEY = 'vemra-remember-email';

export interface RememberedSignIn {
  remember: boolean;
  email: string;
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The check box is on unless "0" was stored at the last sign-in. */
export function readRemembered(): RememberedSignIn {
  const s = storage();
  return {
    remember: s?.getItem(REMEMBER_KEY) !== '0',
    email: s?.getItem(REMEMBER_EMAIL_KEY) ?? '',
  };
}

/** The remembered password lives only in the host's credential store; a browser remembers none. */
export async function readRememberedPassword(email: string): Promise<string> {
  if (!email || !inHost()) return '';
  try {
    return (await readStoredPassword(email)) ?? '';
  } catch (error) {
    console.warn('No se pudo leer la contraseña guardada:', error);
    return '';
  }
}

/** Applied only after a successful sign-in (or its second step). */
export async function applyRememberRule(remember: boolean, email: string, password: string): Promise<void> {
  const s = storage();
  try {
    if (remember) {
      s?.setItem(REMEMBER_KEY, '1');
      s?.setItem(REMEMBER_EMAIL_KEY, email);
    } else {
      s?.setItem(REMEMBER_KEY, '0');
      s?.removeItem(REMEMBER_EMAIL_KEY);
    }
  } catch {
    // The sign-in stands; only the convenience is lost.
  }
  if (!inHost() || !email) return;
  try {
    if (remember) await storePassword(email, password);
    else await forgetStoredPassword(email);
  } catch (error) {
    console.warn('No se pudo actualizar la contraseña guardada:', error);
  }
}
