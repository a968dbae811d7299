import { useMemo, useState } from 'react';
import { Outlet } from 'react-router-dom';
import { LogOut } from 'lucide-react';
import { Logo } from '../brand/Logo';
import { usePermissions } from '../permissions/PermissionsProvider';
import { useSession } from '../session/SessionProvider';
import { useTheme } from '../theme/ThemeProvider';
import { FrameContext, type PageHeader } from './pageHeader';

/** The main layout around every signed-in page: a header band, the page header and the page. */
export function Frame() {
  const { memberships, activeCompanyId, signOut } = useSession();
  const { companyName } = usePermissions();
  const { isDark } = useTheme();
  const [header, setPageHeader] = useState<PageHeader | null>(null);
  const operations = useMemo(() => ({ setPageHeader }), []);
  const workspace =
    memberships.find((m) => m.company_id === activeCompanyId)?.companies?.name ?? companyName ?? 'Vemra';

  return (
    <FrameContext.Provider value={operations}>
      <div className="flex h-full flex-col bg-surface">
        <header className="flex h-[60px] shrink-0 items-center justify-between border-b border-line bg-panel px-6">
          <Logo variant={isDark ? 'dark' : 'light'} height={28} />
          <div className="flex items-center gap-4 text-sm">
            <span data-testid="workspace-name" className="font-medium text-ink">
              {workspace}
            </span>
            <button
              type="button"
              onClick={() => void signOut()}
              className="flex items-center gap-1.5 rounded-lg px-2 py-1 text-muted hover:bg-surface hover:text-ink"
            >
              <LogOut aria-hidden className="h-4 w-4" />
              Cerrar sesión
            </button>
          </div>
        </header>
        <main className="min-h-0 flex-1 overflow-auto px-8 pb-6">
          {header ? (
            <div className="flex items-start justify-between gap-4 pb-6 pt-8">
              <div>
                {header.title && <h1 className="text-2xl font-semibold text-ink">{header.title}</h1>}
                {header.subtitle && <p className="mt-1 text-sm text-muted">{header.subtitle}</p>}
              </div>
              {header.actions}
            </div>
          ) : (
            <div className="h-8" />
          )}
          <Outlet />
        </main>
      </div>
    </FrameContext.Provider>
  );
}
