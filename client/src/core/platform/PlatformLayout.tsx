import clsx from 'clsx';
import { NavLink, Outlet, useLocation } from 'react-router-dom';
import { ShieldAlert } from 'lucide-react';
import { config } from '../config';
import { useBreadcrumbLabel, usePageHeader } from '../frame';
import { useSession } from '../session/SessionProvider';

export const TABS = [
  { label: 'Vista General', path: 'overview', subtitle: 'Métricas globales de toda la plataforma' },
  { label: 'Espacios', path: 'companies', subtitle: 'Todos los espacios registrados' },
  { label: 'Usuarios', path: 'users', subtitle: 'Todos los usuarios y sus membresías' },
  { label: 'Logs de Sistema', path: 'logs', subtitle: 'Auditoría de eventos y reportes mensuales' },
] as const;

/** The tab of a path: the first whose path occurs in it, else the first. */
export function currentTab(pathname: string) {
  return TABS.find((t) => pathname.includes(t.path)) ?? TABS[0];
}

/** Whether the signed-in user is the configured platform administrator (a convenience: the
 * backend checks every call itself). */
export function useIsPlatformAdmin(): boolean {
  const { user } = useSession();
  const id = config().platformAdminId;
  return !!id && user?.id === id;
}

export function PlatformLayout() {
  const { pathname } = useLocation();
  const admin = useIsPlatformAdmin();
  const tab = currentTab(pathname);
  usePageHeader({ title: 'Administración de Plataforma', subtitle: tab.subtitle });
  useBreadcrumbLabel(admin ? tab.label : null);

  if (!admin) {
    return (
      <div className="flex flex-col items-center gap-3 py-24 text-center">
        <ShieldAlert aria-hidden className="h-10 w-10 text-red-500" />
        <h2 className="text-lg font-semibold text-ink">Acceso Restringido</h2>
        <p className="max-w-md text-sm text-muted">
          Solo el administrador raíz de la plataforma puede acceder a este panel.
        </p>
      </div>
    );
  }
  return (
    <div className="space-y-5">
      <nav aria-label="Secciones de la plataforma" className="flex gap-1 border-b border-line">
        {TABS.map((t) => (
          <NavLink
            key={t.path}
            to={`/root-admin/${t.path}`}
            aria-current={t === tab ? 'page' : undefined}
            className={clsx(
              '-mb-px border-b-2 px-3 py-2 text-sm font-medium',
              t === tab ? 'border-brand text-brand' : 'border-transparent text-muted hover:text-ink',
            )}
          >
            {t.label}
          </NavLink>
        ))}
      </nav>
      <Outlet />
    </div>
  );
}
