import type { ReactNode } from 'react';
import { useLocation } from 'react-router-dom';
import { ShieldOff } from 'lucide-react';
import { EmptyState } from '../../ui/EmptyState';
import { usePermissions } from './PermissionsProvider';
import { routeCapability } from './routeGate';

export const NO_ACCESS_TITLE = 'Tu rol no tiene acceso a esta sección';
export const NO_ACCESS_TEXT = 'Pide a quien administra el espacio que te dé acceso.';

/**
 * Shows the page only to roles holding its capability; others get an empty state saying so
 * instead of an empty page (the backend would answer them nothing anyway).
 */
export function RouteGate({ children }: { children: ReactNode }) {
  const { pathname } = useLocation();
  const { can, loading } = usePermissions();
  const capability = routeCapability(pathname);
  if (!capability || can(capability)) return <>{children}</>;
  if (loading) return null;
  return (
    <div data-testid="no-access">
      <EmptyState icon={<ShieldOff />} title={NO_ACCESS_TITLE} description={NO_ACCESS_TEXT} />
    </div>
  );
}
