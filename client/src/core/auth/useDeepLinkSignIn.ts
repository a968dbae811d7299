import { useEffect } from 'react';
import { backend, type Backend } from '../backend/client';
import { inHost } from '../hostEnv';
import { deepLinkCurrent, onDeepLink } from '../hostServices';
import { useSession } from '../session/SessionProvider';
import { parseDeepLinkTokens } from './deepLink';
import { clearPendingSignIns, hasPendingSignIn } from './pending';

export interface RecoveryControls {
  enterRecoveryMode(): void;
  clearRecoveryMode(): void;
}

export async function handleDeepLinkUrl(
  url: string,
  client: Backend,
  recovery: RecoveryControls,
): Promise<void> {
  const tokens = parseDeepLinkTokens(url);
  if (!tokens) return;
  if (!hasPendingSignIn()) {
    console.warn('Enlace de inicio de sesión ignorado: no hay un inicio de sesión pendiente');
    return;
  }
  // Recovery mode first, so the screen goes to the new-password form and not into the workspace.
  const forRecovery = tokens.type === 'recovery';
  if (forRecovery) recovery.enterRecoveryMode();
  const { error } = await client.auth.setSession({
    access_token: tokens.access_token,
    refresh_token: tokens.refresh_token,
  });
  if (error) {
    // Without a session there is no password to set: back to whatever the state says.
    if (forRecovery) recovery.clearRecoveryMode();
    console.error('Error al establecer sesión desde enlace profundo:', error.message);
    return;
  }
  clearPendingSignIns();
  console.info('Sesión establecida correctamente desde enlace profundo');
}

/** In the host: turns deep links carrying sign-in tokens into a session, for the root's life. */
export function useDeepLinkSignIn(client?: Backend): void {
  const { enterRecoveryMode, clearRecoveryMode } = useSession();
  useEffect(() => {
    if (!inHost()) return;
    const api = client ?? backend();
    let gone = false;
    let unlisten: (() => void) | null = null;
    const handle = (urls: string[]) => {
      for (const url of urls) void handleDeepLinkUrl(url, api, { enterRecoveryMode, clearRecoveryMode });
    };
    void (async () => {
      try {
        const stop = await onDeepLink(handle);
        if (gone) {
          stop();
          return;
        }
        unlisten = stop;
        const launching = await deepLinkCurrent();
        if (!gone) handle(launching);
      } catch (error) {
        console.error('Error al inicializar plugin de Deep Link:', error);
      }
    })();
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [client, enterRecoveryMode, clearRecoveryMode]);
}
