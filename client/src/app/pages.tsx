import { lazy, Suspense, useState, type ComponentType } from 'react';
import { PageBoundary } from './PageBoundary';

// Each page is its own chunk, loaded when first shown; the start (sign-in, frame) carries none.
const loaders = {
  projects: () => import('../production/projects/ProjectsPage').then((m) => ({ default: m.ProjectsPage })),
  project: () => import('../production/project/ProjectPage').then((m) => ({ default: m.ProjectPage })),
  boards: () => import('../production/taskEditor').then((m) => ({ default: m.TasksPage })),
  budget: () => import('./BudgetPage').then((m) => ({ default: m.BudgetPage })),
  storage: () => import('../files').then((m) => ({ default: m.StoragePage })),
  settings: () => import('../settings').then((m) => ({ default: m.SettingsLayout })),
  account: () => import('../settings').then((m) => ({ default: m.AccountPage })),
  workspace: () => import('../settings').then((m) => ({ default: m.WorkspacePage })),
  roles: () => import('../settings').then((m) => ({ default: m.RolesPage })),
  dashboard: () => import('../production/dashboard').then((m) => ({ default: m.DashboardPage })),
  platform: () => import('../core/platform').then((m) => ({ default: m.PlatformLayout })),
  platformOverview: () => import('../core/platform').then((m) => ({ default: m.OverviewTab })),
  platformCompanies: () => import('../core/platform').then((m) => ({ default: m.CompaniesTab })),
  platformUsers: () => import('../core/platform').then((m) => ({ default: m.UsersTab })),
  platformLogs: () => import('../core/platform').then((m) => ({ default: m.LogsTab })),
  clients: () => import('../clients/ClientsPage').then((m) => ({ default: m.ClientsPage })),
  client: () => import('../clients/ClientPage').then((m) => ({ default: m.ClientPage })),
  notes: () => import('../notes').then((m) => ({ default: m.NotesScreen })),
} satisfies Record<string, () => Promise<{ default: ComponentType }>>;

export type PageName = keyof typeof loaders;

const lazyPages: Record<PageName, ComponentType> = {
  projects: lazy(loaders.projects),
  project: lazy(loaders.project),
  boards: lazy(loaders.boards),
  budget: lazy(loaders.budget),
  storage: lazy(loaders.storage),
  settings: lazy(loaders.settings),
  account: lazy(loaders.account),
  workspace: lazy(loaders.workspace),
  roles: lazy(loaders.roles),
  dashboard: lazy(loaders.dashboard),
  platform: lazy(loaders.platform),
  platformOverview: lazy(loaders.platformOverview),
  platformCompanies: lazy(loaders.platformCompanies),
  platformUsers: lazy(loaders.platformUsers),
  platformLogs: lazy(loaders.platformLogs),
  clients: lazy(loaders.clients),
  client: lazy(loaders.client),
  notes: lazy(loaders.notes),
};

/** While a page's code arrives: the page area keeps its place, quietly. */
function PageLoading() {
  return <div data-testid="page-loading" aria-busy="true" className="min-h-64" />;
}

export function Page({ name }: { name: PageName }) {
  const [attempt, setAttempt] = useState(0);
  const Component = lazyPages[name];
  // A lazy page keeps the failure of its first load, so a retry starts a fresh one.
  const retry = () => {
    lazyPages[name] = lazy(loaders[name]);
    setAttempt((a) => a + 1);
  };
  return (
    <PageBoundary key={attempt} onRetry={retry}>
      <Suspense fallback={<PageLoading />}>
        <Component />
      </Suspense>
    </PageBoundary>
  );
}

/** The pages most often opened next, in the order they are fetched once the start is idle. */
export const PREFETCH_ORDER: PageName[] = ['projects', 'project', 'boards'];

/**
 * Fetches the likely next chunks one after another while the page is idle, so that opening them
 * later needs no download or parse on the way. Answers a function that cancels what is left.
 */
export function prefetchWhenIdle(
  names: readonly PageName[] = PREFETCH_ORDER,
  extra: readonly (() => Promise<unknown>)[] = [],
  idle: (run: () => void) => () => void = whenIdle,
): () => void {
  const queue: (() => Promise<unknown>)[] = [...names.map((n) => loaders[n]), ...extra];
  let cancel = () => {};
  let stopped = false;
  const next = () => {
    const load = queue.shift();
    if (!load || stopped) return;
    cancel = idle(() => {
      void load()
        .catch(() => undefined)
        .then(next);
    });
  };
  next();
  return () => {
    stopped = true;
    cancel();
  };
}

function whenIdle(run: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(run, { timeout: 4000 });
    return () => window.cancelIdleCallback(id);
  }
  const id = window.setTimeout(run, 200);
  return () => window.clearTimeout(id);
}
