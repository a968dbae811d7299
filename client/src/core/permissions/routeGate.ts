/**
 * The capability a page needs, by its address: the pages behind a navigation entry need that
 * entry's capability, the storage settings need company.storage.view. Other pages (dashboard,
 * notes, portal, the other settings) decide for themselves what they show.
 */
const GATES: readonly (readonly [prefix: string, capability: string])[] = [
  ['/proyectos', 'projects.view'],
  ['/tareas', 'tasks.view'],
  ['/clientes', 'clients.view'],
  ['/presupuesto', 'presupuesto.view'],
  ['/reportes', 'reports.view'],
  ['/configuracion/almacenamiento', 'company.storage.view'],
];

export function routeCapability(pathname: string): string | null {
  const path = pathname.replace(/\/+$/, '') || '/';
  for (const [prefix, capability] of GATES) {
    if (path === prefix || path.startsWith(`${prefix}/`)) return capability;
  }
  return null;
}
