import { useEffect, useState } from 'react';
import { NewPasswordScreen } from '../core/auth/NewPasswordScreen';
import { SignInScreen } from '../core/auth/SignInScreen';
import { useDeepLinkSignIn } from '../core/auth/useDeepLinkSignIn';
import { NoWorkspaceScreen } from '../core/onboarding/NoWorkspaceScreen';
import { useSession } from '../core/session/SessionProvider';
import { StartupScreen } from '../core/startup/StartupScreen';
import { useUpdateCheck } from '../core/update/useUpdateCheck';
import { chooseScreen } from './chooseScreen';
import { AppRoutes } from './routes';

export const SPLASH_MS = 3000;

/**
 * The application root: chooses the top-level screen and runs the host's startup steps. The
 * splash counts from `startedAt` (when the page drew it first, before this code had arrived).
 */
export function Root({ startedAt }: { startedAt?: number }) {
  const session = useSession();
  const [splashRunning, setSplashRunning] = useState(true);

  useEffect(() => {
    const shownFor = startedAt === undefined ? 0 : Date.now() - startedAt;
    const timer = setTimeout(() => setSplashRunning(false), Math.max(0, SPLASH_MS - shownFor));
    return () => clearTimeout(timer);
  }, [startedAt]);
  useDeepLinkSignIn();
  useUpdateCheck();

  const screen = chooseScreen({
    splashRunning,
    loading: session.loading,
    recoveryMode: session.recoveryMode,
    hasSession: !!session.session,
    membershipCount: session.memberships.length,
    membershipsReady: session.membershipsReady,
  });

  switch (screen.kind) {
    case 'startup':
      return <StartupScreen mode={screen.mode} />;
    case 'new-password':
      return <NewPasswordScreen />;
    case 'no-workspace':
      return <NoWorkspaceScreen />;
    case 'main':
      return <AppRoutes />;
    case 'sign-in':
      return <SignInScreen />;
  }
}
