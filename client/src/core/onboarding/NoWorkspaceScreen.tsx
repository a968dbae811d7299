import { Logo } from '../brand/Logo';
import { AppSkeleton } from '../startup/StartupScreen';
import { useSession } from '../session/SessionProvider';
import { useTheme } from '../theme/ThemeProvider';

/**
 * Shown to a signed-in user without any active workspace: the application skeleton, blurred,
 * behind a panel whose way out is signing out. The onboarding wizard and the invited-workspace
 * join take the panel's body.
 */
export function NoWorkspaceScreen() {
  const { signOut } = useSession();
  const { isDark } = useTheme();
  return (
    <div data-testid="no-workspace-screen" className="fixed inset-0 overflow-hidden bg-surface">
      <AppSkeleton blurred />
      <div className="absolute inset-0 flex items-center justify-center bg-surface/40 p-6">
        <div className="flex w-full max-w-xl flex-col gap-6 rounded-2xl border border-line bg-panel/90 p-8 shadow-xl backdrop-blur">
          <div className="flex items-center justify-between">
            <Logo variant={isDark ? 'dark' : 'light'} height={32} />
            <button
              type="button"
              onClick={() => void signOut()}
              className="rounded-lg px-3 py-1.5 text-sm text-muted hover:bg-surface hover:text-ink"
            >
              Salir
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
