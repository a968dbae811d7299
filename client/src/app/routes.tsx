import { useEffect } from 'react';
import { Navigate, Outlet, useLocation, useRoutes, type RouteObject } from 'react-router-dom';
import { preloadRichTextEditor } from '../richtext/LazyRichTextEditor';
import { Frame } from '../core/frame/Frame';
import { CommandBarHost } from '../production/commandbar';
import { Page, PREFETCH_ORDER, prefetchWhenIdle } from './pages';

/**
 * Sends the current address to `to`, replacing the history entry. A target without its own
 * "#…" keeps the hash of the address it came from.
 */
export function Redirect({ to }: { to: string }) {
  const location = useLocation();
  const [pathname, ownHash] = to.split('#');
  return <Navigate replace to={{ pathname, hash: ownHash !== undefined ? `#${ownHash}` : location.hash }} />;
}

// Screens that later parts of the interface fill in; until then their routes show only the frame.
const pending = null;

export const routeTable: RouteObject[] = [
  {
    path: '/',
    element: (
      <Frame>
        <CommandBarHost />
      </Frame>
    ),
    children: [
      { index: true, element: <Page name="dashboard" /> },
      { path: 'proyectos', element: <Page name="projects" /> },
      { path: 'proyectos/:id', element: <Page name="project" /> },
      { path: 'tareas', element: <Page name="boards" /> },
      { path: 'clientes', element: <Page name="clients" /> },
      { path: 'clientes/:id', element: <Page name="client" /> },
      { path: 'portal', element: pending },
      { path: 'presupuesto', element: <Page name="budget" /> },
      { path: 'cotizaciones', element: <Redirect to="/presupuesto" /> },
      { path: 'reportes', element: pending },
      { path: 'notas', element: <Page name="notes" /> },
      {
        path: 'configuracion',
        element: <Outlet />,
        children: [
          { index: true, element: <Redirect to="/configuracion/cuenta" /> },
          {
            // The settings layout around every settings page; the old addresses below redirect
            // without waiting for its code.
            element: <Page name="settings" />,
            children: [
              { path: 'cuenta', element: <Page name="account" /> },
              { path: 'espacio', element: <Page name="workspace" /> },
              { path: 'almacenamiento', element: <Page name="storage" /> },
              { path: 'roles', element: <Page name="roles" /> },
            ],
          },
          { path: 'perfil', element: <Redirect to="/configuracion/cuenta#perfil" /> },
          { path: 'seguridad', element: <Redirect to="/configuracion/cuenta#seguridad" /> },
          { path: 'equipos', element: <Redirect to="/configuracion/cuenta#equipos" /> },
          { path: 'apariencia', element: <Redirect to="/configuracion/cuenta#apariencia" /> },
          { path: 'equipo', element: <Redirect to="/configuracion/espacio#equipo" /> },
        ],
      },
      { path: 'admin', element: <Redirect to="/configuracion/espacio" /> },
      { path: 'admin/empresa', element: <Redirect to="/configuracion/espacio" /> },
      { path: 'admin/equipo', element: <Redirect to="/configuracion/equipo" /> },
      { path: 'admin/roles', element: <Redirect to="/configuracion/roles" /> },
      { path: 'admin/almacenamiento', element: <Redirect to="/configuracion/almacenamiento" /> },
      { path: 'admin/reportes', element: <Redirect to="/reportes" /> },
      {
        path: 'root-admin',
        element: <Outlet />,
        children: [
          { index: true, element: <Redirect to="/root-admin/overview" /> },
          {
            element: <Page name="platform" />,
            children: [
              { path: 'overview', element: <Page name="platformOverview" /> },
              { path: 'companies', element: <Page name="platformCompanies" /> },
              { path: 'users', element: <Page name="platformUsers" /> },
              { path: 'logs', element: <Page name="platformLogs" /> },
            ],
          },
        ],
      },
    ],
  },
];

/** The route table; an address that matches no route draws nothing. */
export function AppRoutes() {
  // Once the frame is up, the likely next pages and the editor load in idle time.
  useEffect(() => prefetchWhenIdle(PREFETCH_ORDER, [preloadRichTextEditor]), []);
  return useRoutes(routeTable);
}
