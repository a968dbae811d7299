// The catalogue of cache keys. A key is its root word followed by the ids the data depends on;
// leaving trailing arguments out gives the prefix of every longer key, which is what invalidation
// matches (invalidating ["tareas"] refreshes every workspace, user and listing option).

type Part = string | number | boolean | null;
export type CacheKey = readonly Part[];

function key(root: string, ...parts: (Part | undefined)[]): CacheKey {
  const end = parts.indexOf(undefined);
  return [root, ...(end === -1 ? parts : parts.slice(0, end))] as CacheKey;
}

export type PublicationScope = 'company' | 'project' | 'client';
export type GrowthScope = 'client' | 'company';

export const cacheKeys = {
  sidebar: (company?: string) => key('sidebar', company),
  proyectos: (company?: string) => key('proyectos', company),
  proyectoDetalle: (project?: string) => key('proyecto-detalle', project),
  phases: (project?: string) => key('phases', project),
  tareas: (company?: string, user?: string, seeAll?: boolean) => key('tareas', company, user, seeAll),
  taskComments: (task?: string) => key('task-comments', task),
  commentReactions: (task?: string) => key('comment-reactions', task),
  dashboard: (company?: string) => key('dashboard', company),
  commandData: (company?: string, user?: string) => key('command-data', company, user),
  clientes: (company?: string) => key('clientes', company),
  clienteDetalle: (client?: string) => key('cliente-detalle', client),
  clientAccounts: (client?: string) => key('client-accounts', client),
  publications: (scope?: PublicationScope, id?: string) => key('publications', scope, id),
  growth: (scope?: GrowthScope, id?: string) => key('growth', scope, id),
  pubComments: (publication?: string) => key('pub-comments', publication),
  portalClients: (company?: string) => key('portal-clients', company),
  portalData: (client?: string) => key('portal-data', client),
  portalPhases: (client?: string) => key('portal-phases', client),
  portalReview: (client?: string) => key('portal-review', client),
  companyMembers: (company?: string) => key('company-members', company),
  adminRoles: (company?: string) => key('admin-roles', company),
  adminTeam: (company?: string) => key('admin-team', company),
  adminKpis: (company?: string) => key('admin-kpis', company),
  adminStorage: (company?: string) => key('admin-storage', company),
  adminStorageProjects: (company?: string) => key('admin-storage-projects', company),
  localDiskSpace: () => key('local-disk-space'),
  notePages: (company?: string) => key('note-pages', company),
  noteBlocks: (page?: string) => key('note-blocks', page),
  noteReminders: (company?: string) => key('note-reminders', company),
  wall: (wall?: string) => key('wall', wall),
  wallItems: (wall?: string) => key('wall-items', wall),
  wallEdges: (wall?: string) => key('wall-edges', wall),
  rootKpis: () => key('root-kpis'),
  rootCompanies: (page?: number, search?: string) => key('root-companies', page, search),
  rootUsers: (page?: number, search?: string) => key('root-users', page, search),
  platformLogs: (page?: number, user?: string, action?: string) => key('platform-logs', page, user, action),
  platformLogsStats: () => key('platform-logs-stats'),
  platformReports: () => key('platform-reports'),
  resolveUuid: (id?: string) => key('resolve-uuid-v2', id),
  clientChoices: (company?: string) => key('client-choices', company),
} as const;

// Results that hold secrets or other people's private data stay in memory only: the persisted
// record is plain local storage that outlives the session. Clients are read with all columns,
// which include the portal token; the vault and the team carry sign-in e-mails; platform data
// spans every workspace.
const memoryOnlyRoots = new Set<string>([
  'clientes',
  'cliente-detalle',
  'client-accounts',
  'portal-clients',
  'admin-team',
  'root-kpis',
  'root-companies',
  'root-users',
  'platform-logs',
  'platform-logs-stats',
  'platform-reports',
  'resolve-uuid-v2',
]);

export function isPersistedKey(queryKey: readonly unknown[]): boolean {
  return typeof queryKey[0] === 'string' && !memoryOnlyRoots.has(queryKey[0]);
}
