import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Outlet, useLocation } from 'react-router-dom';
import { RouteGate } from '../permissions/RouteGate';
import clsx from 'clsx';
import { PanelLeftClose, PanelLeftOpen, WifiOff, UserRoundCog } from 'lucide-react';
import { Logo } from '../brand/Logo';
import { inHost, isMacHost } from '../hostEnv';
import { InviteDialog } from '../invite/InviteDialog';
import { useSession } from '../session/SessionProvider';
import { useTheme } from '../theme/ThemeProvider';
import { useToast } from '../toast/ToastProvider';
import { Breadcrumbs, type ShownCrumb } from './Breadcrumbs';
import {
  LABELS_KEY,
  TRAIL_KEY,
  crumbLabel,
  nextTrail,
  readLabels,
  readTrail,
  writeStored,
} from './breadcrumb';
import { dragRegion } from './hostWindow';
import {
  FrameContext,
  type BreadcrumbLeaf,
  type CommandBarAnchor,
  type CommandBarHandle,
  type FocusState,
  type FrameOperations,
  type PageHeader,
} from './pageHeader';
import { Sidebar } from './Sidebar';
import { useSidebarCollapsed } from './sidebarState';
import { useOnline } from './useOnline';
import { WorkspaceMenu } from './WorkspaceMenu';

/** How close to the left edge the pointer brings back a hidden side bar in the host. */
export const EDGE_REVEAL_PX = 12;

function useTrail(pathname: string) {
  const [visited, setVisited] = useState(() => ({ path: pathname, trail: nextTrail(readTrail(), pathname) }));
  // A new path extends or cuts the trail during the render that shows it.
  if (visited.path !== pathname) setVisited({ path: pathname, trail: nextTrail(visited.trail, pathname) });
  const trail = visited.path === pathname ? visited.trail : nextTrail(visited.trail, pathname);
  const [labels, setLabels] = useState(readLabels);
  // Pages name their path from their own effects, which run after this layout effect.
  const currentPath = useRef(pathname);
  useLayoutEffect(() => {
    currentPath.current = pathname;
  }, [pathname]);
  useEffect(() => writeStored(TRAIL_KEY, trail), [trail]);
  useEffect(() => writeStored(LABELS_KEY, labels), [labels]);

  const register = useCallback((label: string) => {
    const path = currentPath.current;
    setLabels((all) => (all[path] === label ? all : { ...all, [path]: label }));
  }, []);
  return { trail, labels, register };
}

function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

/**
 * The main layout around every signed-in page. `children` are drawn once beside the pages, inside
 * the frame's context: the application hands in what lives across pages (the command bar).
 */
export function Frame({ children }: { children?: ReactNode }) {
  const { pathname } = useLocation();
  const { impersonatedUserId, setImpersonation } = useSession();
  const { isDark, mode: themeMode, setMode: setThemeMode } = useTheme();
  const { toast } = useToast();
  const online = useOnline();
  const host = inHost();
  const macHost = isMacHost();

  const [header, setPageHeader] = useState<PageHeader | null>(null);
  const [leaf, setBreadcrumbLeaf] = useState<BreadcrumbLeaf | null>(null);
  const [focus, setFocus] = useState<FocusState | null>(null);
  const [focusArea, setFocusArea] = useState<HTMLElement | null>(null);
  const [inviteOpen, setInviteOpen] = useState(false);
  const [collapsed, setSidebarCollapsed] = useSidebarCollapsed();
  const [peeking, setPeeking] = useState(false);
  const { trail, labels, register } = useTrail(pathname);
  const commandBar = useRef<CommandBarHandle | null>(null);

  const enterFocus = useCallback((title: string, subtitle?: string) => setFocus({ title, subtitle }), []);
  const exitFocus = useCallback(() => setFocus(null), []);
  const toggleSidebar = useCallback(() => setSidebarCollapsed(!collapsed), [collapsed, setSidebarCollapsed]);
  const openCommandBar = useCallback((prefill?: string, anchor?: CommandBarAnchor) => {
    commandBar.current?.open(prefill, anchor);
  }, []);
  const registerCommandBar = useCallback((handle: CommandBarHandle) => {
    commandBar.current = handle;
    return () => {
      if (commandBar.current === handle) commandBar.current = null;
    };
  }, []);

  // Command-K or Control-K toggles the command bar, except while typing.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() !== 'k' || !(event.metaKey || event.ctrlKey) || event.altKey) return;
      if (isTyping(event.target)) return;
      event.preventDefault();
      commandBar.current?.toggle();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  const openInviteDialog = useCallback(() => setInviteOpen(true), []);

  const operations = useMemo<FrameOperations>(
    () => ({
      setPageHeader,
      registerBreadcrumbLabel: register,
      setBreadcrumbLeaf,
      focus,
      enterFocus,
      exitFocus,
      focusArea: focus ? focusArea : null,
      toast,
      themeMode,
      setThemeMode,
      sidebarCollapsed: collapsed,
      toggleSidebar,
      setSidebarCollapsed,
      openCommandBar,
      registerCommandBar,
      openInviteDialog,
    }),
    [
      register,
      focus,
      enterFocus,
      exitFocus,
      focusArea,
      toast,
      themeMode,
      setThemeMode,
      collapsed,
      toggleSidebar,
      setSidebarCollapsed,
      openCommandBar,
      registerCommandBar,
      openInviteDialog,
    ],
  );

  const crumbs: ShownCrumb[] = trail.map((path) => ({ path, label: crumbLabel(path, labels) }));
  if (leaf) crumbs.push({ path: null, label: leaf.label, icon: leaf.icon });

  // Collapsed, the host hides the side bar (it slides in from the edge); a browser keeps a rail.
  const hidden = collapsed && host;
  const rail = collapsed && !host;
  const showToggle = !(macHost && !collapsed);

  return (
    <FrameContext.Provider value={operations}>
      <div data-testid="frame" className="flex h-full flex-col bg-surface">
        {!online && (
          <div
            role="status"
            data-testid="offline-banner"
            className="flex shrink-0 items-center justify-center gap-2 bg-amber-500 px-4 py-1.5 text-sm font-medium text-slate-950"
          >
            <WifiOff aria-hidden className="h-4 w-4" />
            Sin conexión — los cambios no se guardarán hasta que vuelva internet.
          </div>
        )}
        {impersonatedUserId && (
          <div
            role="status"
            data-testid="impersonation-banner"
            className="flex shrink-0 items-center justify-center gap-3 bg-violet-600 px-4 py-1.5 text-sm text-white"
          >
            <span className="flex items-center gap-1.5">
              <UserRoundCog aria-hidden className="h-4 w-4" /> Estás viendo la aplicación como otro usuario.
            </span>
            <button
              type="button"
              onClick={() => setImpersonation(null)}
              className="rounded-lg bg-violet-800 px-2.5 py-0.5 font-medium hover:bg-violet-900"
            >
              Volver a mi cuenta
            </button>
          </div>
        )}

        <div className="relative flex min-h-0 flex-1">
          {/* The page stays alive in focus mode: hidden, never unmounted. */}
          <div hidden={!!focus} className="flex min-h-0 min-w-0 flex-1">
            {!hidden && (
              <Sidebar
                rail={rail}
                onCollapse={() => setSidebarCollapsed(true)}
                onExpand={() => setSidebarCollapsed(false)}
              />
            )}
            {hidden && (
              <>
                <div
                  aria-hidden
                  data-testid="sidebar-edge"
                  onMouseEnter={() => setPeeking(true)}
                  className="fixed inset-y-0 left-0 z-40"
                  style={{ width: EDGE_REVEAL_PX }}
                />
                <div
                  onMouseLeave={() => setPeeking(false)}
                  className={clsx(
                    'fixed inset-y-0 left-0 z-50 shadow-2xl transition-transform duration-200',
                    peeking ? 'translate-x-0' : 'pointer-events-none -translate-x-full',
                  )}
                >
                  <Sidebar rail={false} onCollapse={() => setPeeking(false)} onExpand={() => {}} />
                </div>
              </>
            )}

            <div className="flex min-w-0 flex-1 flex-col">
              <header
                {...dragRegion()}
                className="flex shrink-0 items-center gap-3 border-b border-line bg-panel pr-5"
                style={{ height: macHost ? 48 : 60, paddingLeft: macHost && collapsed ? 88 : 24 }}
              >
                {showToggle && (
                  <button
                    type="button"
                    aria-label={collapsed ? 'Expandir menú' : 'Colapsar menú'}
                    title={collapsed ? 'Expandir menú' : 'Colapsar menú'}
                    onClick={toggleSidebar}
                    className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
                  >
                    {collapsed ? (
                      <PanelLeftOpen className="h-4 w-4" />
                    ) : (
                      <PanelLeftClose className="h-4 w-4" />
                    )}
                  </button>
                )}
                <Breadcrumbs crumbs={crumbs} />
                <div className="ml-auto flex items-center">
                  <WorkspaceMenu online={online} />
                </div>
              </header>
              <main data-testid="page-area" className="min-h-0 flex-1 overflow-auto px-8">
                {header ? (
                  <div className="flex items-start justify-between gap-4 pb-6 pt-8">
                    <div className="min-w-0">
                      {header.title && <h1 className="text-2xl font-semibold text-ink">{header.title}</h1>}
                      {header.subtitle && <p className="mt-1 text-sm text-muted">{header.subtitle}</p>}
                    </div>
                    {header.actions && (
                      <div className="flex shrink-0 items-center gap-2">{header.actions}</div>
                    )}
                  </div>
                ) : (
                  <div className="h-8" />
                )}
                <RouteGate>
                  <Outlet />
                </RouteGate>
                <div className="h-8" />
              </main>
            </div>
          </div>

          {focus && (
            <div data-testid="focus-mode" className="flex min-w-0 flex-1 flex-col">
              <header
                {...dragRegion()}
                className="flex shrink-0 items-center gap-4 border-b border-line bg-panel pr-5"
                style={{ height: macHost ? 48 : 64, paddingLeft: macHost ? 120 : 24 }}
              >
                <Logo variant={isDark ? 'dark' : 'light'} height={26} />
                <span aria-hidden className="h-6 w-px bg-line" />
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-semibold text-ink">{focus.title}</p>
                  {focus.subtitle && <p className="truncate text-xs text-muted">{focus.subtitle}</p>}
                </div>
                <button
                  type="button"
                  onClick={exitFocus}
                  className="rounded-xl border border-line px-3 py-1.5 text-sm font-medium text-ink hover:bg-surface"
                >
                  Salir
                </button>
              </header>
              <div ref={setFocusArea} data-testid="focus-area" className="relative min-h-0 flex-1" />
            </div>
          )}
        </div>
      </div>
      <InviteDialog open={inviteOpen} onOpenChange={setInviteOpen} />
      {children}
    </FrameContext.Provider>
  );
}
