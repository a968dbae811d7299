import { useEffect, useRef, useState } from 'react';
import { Loader2 } from 'lucide-react';
import { backend } from '../backend/client';
import { Logo } from '../brand/Logo';
import { AppSkeleton } from '../startup/StartupScreen';
import { useSession } from '../session/SessionProvider';
import { useTheme } from '../theme/ThemeProvider';
import { joinInvitedWorkspace } from './flows';
import { OnboardingWizard } from './OnboardingWizard';

type Phase = { kind: 'joining' } | { kind: 'join-failed'; message: string } | { kind: 'wizard' };

function invitedCompany(meta: unknown): string | null {
  const value = (meta as Record<string, unknown> | undefined)?.invited_company_id;
  return typeof value === 'string' && value ? value : null;
}

/**
 * Shown to a signed-in user without any active workspace: joins the workspace the person was
 * invited to, or walks them through creating their first one.
 */
export function NoWorkspaceScreen() {
  const { user, signOut, refreshMemberships, setActiveCompany } = useSession();
  const { isDark } = useTheme();
  const invited = invitedCompany(user?.user_metadata);
  const [phase, setPhase] = useState<Phase>(invited ? { kind: 'joining' } : { kind: 'wizard' });
  const started = useRef(false);

  useEffect(() => {
    if (started.current || !invited || !user) return;
    started.current = true;
    void (async () => {
      try {
        const outcome = await joinInvitedWorkspace(backend(), user, invited);
        if (outcome !== 'joined') {
          setPhase({ kind: 'wizard' });
          return;
        }
        await refreshMemberships();
        setActiveCompany(invited);
      } catch (error) {
        console.error('Error al unirse al espacio:', error);
        const message = (error as { message?: unknown } | null)?.message;
        setPhase({
          kind: 'join-failed',
          message: typeof message === 'string' && message ? message : 'No se pudo unir al espacio.',
        });
      }
    })();
  }, [invited, user, refreshMemberships, setActiveCompany]);

  const busy = phase.kind === 'joining' || phase.kind === 'join-failed';
  return (
    <div data-testid="no-workspace-screen" className="fixed inset-0 overflow-hidden bg-surface">
      <AppSkeleton blurred />
      <div className="absolute inset-0 flex items-center justify-center overflow-y-auto bg-surface/40 p-6">
        <div className="flex w-full max-w-2xl flex-col gap-6 rounded-3xl border border-line bg-panel/90 p-8 shadow-2xl backdrop-blur">
          <div className="flex items-center justify-between">
            <Logo variant={isDark ? 'dark' : 'light'} height={32} />
            {!busy && (
              <button
                type="button"
                onClick={() => void signOut()}
                className="rounded-lg px-3 py-1.5 text-sm text-muted hover:bg-surface hover:text-ink"
              >
                Salir
              </button>
            )}
          </div>
          {phase.kind === 'wizard' && <OnboardingWizard />}
          {phase.kind === 'joining' && (
            <div data-testid="joining" className="flex flex-col items-center gap-4 py-10 text-center">
              <Loader2 aria-hidden className="h-8 w-8 animate-spin text-brand" />
              <p className="text-sm text-ink">Uniéndote al espacio de trabajo…</p>
            </div>
          )}
          {phase.kind === 'join-failed' && (
            <div className="flex flex-col items-center gap-4 py-8 text-center">
              <p role="alert" className="text-sm text-danger">
                {phase.message}
              </p>
              <button
                type="button"
                onClick={() => void signOut()}
                className="rounded-xl bg-brand px-4 py-2 text-sm font-semibold text-white hover:bg-blue-700"
              >
                Cerrar sesión
              </button>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
