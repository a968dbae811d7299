import { useRef, useState, type ReactNode } from 'react';
import { Link, NavLink, useLocation, useNavigate } from 'react-router-dom';
import * as Menu from '@radix-ui/react-dropdown-menu';
import clsx from 'clsx';
import {
  ChevronDown,
  ChevronRight,
  HelpCircle,
  LogOut,
  PanelLeftClose,
  Search,
  Settings,
} from 'lucide-react';
import { Logo } from '../brand/Logo';
import { config } from '../config';
import { inHost, isMacHost } from '../hostEnv';
import { openInBrowser } from '../hostServices';
import { usePermissions } from '../permissions/PermissionsProvider';
import { useSession } from '../session/SessionProvider';
import { useTheme } from '../theme/ThemeProvider';
import { dragRegion } from './hostWindow';
import {
  PLATFORM_ENTRIES,
  PLATFORM_ENTRY,
  SECTION_LIMIT,
  isCurrent,
  roleLabel,
  visibleEntries,
  type NavEntry,
} from './navigation';
import { useFrame } from './pageHeader';
import { useSidebarSummary } from './sidebarSummary';

type Section = 'projects' | 'clients' | 'platform';

const SECTION_OF: Record<string, Section> = { '/proyectos': 'projects', '/clientes': 'clients' };

function openHelp(): void {
  const url = config().helpUrl;
  if (!url) {
    console.warn('No hay dirección de ayuda configurada.');
    return;
  }
  if (inHost()) void openInBrowser(url).catch((e: unknown) => console.error('Error al abrir la ayuda:', e));
  else window.open(url, '_blank', 'noopener,noreferrer');
}

function RedDot({ className }: { className?: string }) {
  return (
    <span
      aria-hidden
      data-dot="needs-action"
      className={clsx('h-2 w-2 rounded-full bg-red-500', className)}
    />
  );
}

function FoldArrow({ open, onClick }: { open: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      aria-label={open ? 'Contraer' : 'Desplegar'}
      title={open ? 'Contraer' : 'Desplegar'}
      aria-expanded={open}
      onClick={onClick}
      className="rounded-md p-1 text-muted hover:bg-surface hover:text-ink"
    >
      {open ? <ChevronDown className="h-3.5 w-3.5" /> : <ChevronRight className="h-3.5 w-3.5" />}
    </button>
  );
}

const entryClass = (current: boolean, rail: boolean) =>
  clsx(
    'relative flex min-w-0 items-center rounded-xl text-sm transition-colors',
    rail ? 'h-10 w-10 justify-center' : 'flex-1 gap-3 px-3 py-2',
    current ? 'bg-brand/10 font-semibold text-brand' : 'text-ink/80 hover:bg-surface hover:text-ink',
  );

function SubList({ children }: { children: ReactNode }) {
  return <ul className="ml-5 mt-0.5 flex flex-col gap-0.5 border-l border-line pl-3">{children}</ul>;
}

const subLinkClass = ({ isActive }: { isActive: boolean }) =>
  clsx(
    'flex items-center gap-2 truncate rounded-lg px-2 py-1.5 text-[13px]',
    isActive ? 'font-semibold text-brand' : 'text-muted hover:bg-surface hover:text-ink',
  );

export interface SidebarProps {
  /** The 68-pixel rail of icons (a collapsed side bar in a browser). */
  rail: boolean;
  onCollapse(): void;
  onExpand(): void;
}

export function Sidebar({ rail, onCollapse, onExpand }: SidebarProps) {
  const { user, profileName, profileAvatar, role, activeCompanyId, signOut } = useSession();
  const { can } = usePermissions();
  const { isDark } = useTheme();
  const { openCommandBar } = useFrame();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const summary = useSidebarSummary(activeCompanyId).data;
  const [unfolded, setUnfolded] = useState<Section | null>(null);
  const searchButton = useRef<HTMLButtonElement>(null);
  const macHost = isMacHost();
  const platformAdmin = !!config().platformAdminId && user?.id === config().platformAdminId;

  const toggle = (section: Section) => setUnfolded((s) => (s === section ? null : section));
  const displayName = profileName || user?.email || 'Usuario';

  const openSearch = () => {
    const rect = searchButton.current?.getBoundingClientRect();
    openCommandBar(
      '',
      rect ? { left: rect.left, top: rect.bottom + 6, width: Math.max(rect.width, 320) } : undefined,
    );
  };

  const sectionItems = (section: Section) => {
    if (!summary) return [];
    if (section === 'projects')
      return summary.activeProjects.map((p) => ({ id: p.id, name: p.name, dot: false }));
    if (section === 'clients')
      return summary.activeClients.map((c) => ({ id: c.id, name: c.name, dot: c.needsAction }));
    return [];
  };

  const renderEntry = (entry: NavEntry) => {
    const current = isCurrent(entry.path, pathname);
    const Icon = entry.icon;
    const section = SECTION_OF[entry.path];
    const items = section ? sectionItems(section) : [];
    const foldable = !rail && !!section && items.length > 0;
    const open = foldable && unfolded === section;
    const dot = rail && entry.path === '/clientes' && (summary?.clientsNeedingAction ?? 0) > 0;
    const base = entry.path === '/proyectos' ? '/proyectos/' : '/clientes/';
    return (
      <li key={entry.path}>
        <div className="flex items-center gap-0.5">
          <Link
            to={entry.path}
            title={rail ? entry.label : undefined}
            aria-label={rail ? entry.label : undefined}
            aria-current={current ? 'page' : undefined}
            onClick={() => foldable && toggle(section)}
            className={entryClass(current, rail)}
          >
            <Icon aria-hidden className="h-[18px] w-[18px] shrink-0" />
            {!rail && <span className="truncate">{entry.label}</span>}
            {dot && <RedDot className="absolute right-1.5 top-1.5" />}
          </Link>
          {foldable && <FoldArrow open={open} onClick={() => toggle(section)} />}
        </div>
        {open && (
          <SubList>
            {items.slice(0, SECTION_LIMIT).map((item) => (
              <li key={item.id}>
                <NavLink to={`${base}${item.id}`} className={subLinkClass}>
                  <span className="truncate">{item.name}</span>
                  {item.dot && <RedDot className="ml-auto shrink-0" />}
                </NavLink>
              </li>
            ))}
            {items.length > SECTION_LIMIT && (
              <li>
                <Link to={entry.path} className="block px-2 py-1.5 text-[13px] font-medium text-brand">
                  Ver todos
                </Link>
              </li>
            )}
          </SubList>
        )}
      </li>
    );
  };

  const platformCurrent = isCurrent(PLATFORM_ENTRY.path, pathname);
  const platformOpen = !rail && unfolded === 'platform';
  const PlatformIcon = PLATFORM_ENTRY.icon;

  return (
    <aside
      data-testid="sidebar"
      data-rail={rail ? '' : undefined}
      className={clsx(
        'flex h-full shrink-0 flex-col border-r border-line bg-panel',
        rail ? 'w-[68px] items-center' : 'w-[240px]',
      )}
    >
      {macHost && !rail ? (
        <div {...dragRegion()} className="flex h-12 shrink-0 items-center justify-end pl-[88px] pr-3">
          <button
            type="button"
            aria-label="Colapsar menú"
            title="Colapsar menú"
            onClick={onCollapse}
            className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
          >
            <PanelLeftClose className="h-4 w-4" />
          </button>
        </div>
      ) : (
        <div className={clsx('flex h-16 shrink-0 items-center', rail ? 'justify-center' : 'px-5')}>
          {rail ? (
            <button
              type="button"
              aria-label="Expandir menú"
              title="Expandir menú"
              onClick={onExpand}
              className="rounded-xl p-1 hover:bg-surface"
            >
              <img src="/isotipo-fo.svg" alt="" className="h-8 w-8" />
            </button>
          ) : (
            <Link to="/" aria-label="Vemra">
              <Logo variant={isDark ? 'dark' : 'light'} height={30} />
            </Link>
          )}
        </div>
      )}

      <div className={clsx('shrink-0', rail ? 'px-0' : 'px-3')}>
        <button
          ref={searchButton}
          type="button"
          onClick={openSearch}
          title={rail ? 'Buscar o crear (⌘K)' : undefined}
          aria-label={rail ? 'Buscar o crear (⌘K)' : undefined}
          className={clsx(
            'flex items-center rounded-xl border border-line bg-surface text-sm text-muted hover:text-ink',
            rail ? 'h-10 w-10 justify-center' : 'w-full gap-2 px-3 py-2',
          )}
        >
          <Search aria-hidden className="h-4 w-4 shrink-0" />
          {!rail && (
            <>
              <span className="flex-1 text-left">Buscar o crear…</span>
              <kbd className="rounded-md border border-line bg-panel px-1.5 text-[11px] font-medium">⌘K</kbd>
            </>
          )}
        </button>
      </div>

      <nav
        aria-label="Navegación"
        className={clsx('mt-4 min-h-0 flex-1 overflow-y-auto', rail ? 'px-0' : 'px-3')}
      >
        {!rail && (
          <p className="mb-1.5 px-3 text-[11px] font-semibold uppercase tracking-wider text-muted">
            Navegación
          </p>
        )}
        <ul className="flex flex-col gap-0.5">{visibleEntries(can).map(renderEntry)}</ul>

        {platformAdmin && (
          <ul className="mt-4 flex flex-col gap-0.5 border-t border-line pt-4">
            <li>
              <div className="flex items-center gap-0.5">
                <Link
                  to={PLATFORM_ENTRY.path}
                  title={rail ? PLATFORM_ENTRY.label : undefined}
                  aria-label={rail ? PLATFORM_ENTRY.label : undefined}
                  aria-current={platformCurrent ? 'page' : undefined}
                  onClick={() => !rail && toggle('platform')}
                  className={entryClass(platformCurrent, rail)}
                >
                  <PlatformIcon aria-hidden className="h-[18px] w-[18px] shrink-0" />
                  {!rail && <span className="truncate">{PLATFORM_ENTRY.label}</span>}
                </Link>
                {!rail && <FoldArrow open={platformOpen} onClick={() => toggle('platform')} />}
              </div>
              {platformOpen && (
                <SubList>
                  {PLATFORM_ENTRIES.map((e) => (
                    <li key={e.path}>
                      <NavLink to={e.path} className={subLinkClass}>
                        <e.icon aria-hidden className="h-3.5 w-3.5 shrink-0" />
                        <span className="truncate">{e.label}</span>
                      </NavLink>
                    </li>
                  ))}
                </SubList>
              )}
            </li>
          </ul>
        )}
      </nav>

      <div className={clsx('shrink-0 border-t border-line p-3', rail && 'px-0')}>
        <Menu.Root modal={false}>
          <Menu.Trigger
            data-testid="user-menu"
            aria-label={rail ? displayName : undefined}
            className={clsx(
              'flex items-center rounded-xl text-left hover:bg-surface',
              rail ? 'h-10 w-10 justify-center' : 'w-full gap-3 px-2 py-2',
            )}
          >
            {profileAvatar ? (
              <img src={profileAvatar} alt="" className="h-8 w-8 shrink-0 rounded-full object-cover" />
            ) : (
              <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-brand/15 text-sm font-semibold text-brand">
                {displayName.charAt(0).toUpperCase()}
              </span>
            )}
            {!rail && (
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-medium text-ink">{displayName}</span>
                <span className="block truncate text-xs text-muted">{roleLabel(role)}</span>
              </span>
            )}
          </Menu.Trigger>
          <Menu.Portal>
            <Menu.Content
              side="top"
              align="start"
              sideOffset={8}
              className="z-50 min-w-52 rounded-xl border border-line bg-panel p-1 text-sm shadow-lg"
            >
              <Menu.Item
                onSelect={() => navigate('/configuracion')}
                className="flex cursor-pointer items-center gap-2 rounded-lg px-2.5 py-2 text-ink outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800"
              >
                <Settings aria-hidden className="h-4 w-4 text-muted" />
                Configuración
              </Menu.Item>
              <Menu.Item
                onSelect={openHelp}
                className="flex cursor-pointer items-center gap-2 rounded-lg px-2.5 py-2 text-ink outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800"
              >
                <HelpCircle aria-hidden className="h-4 w-4 text-muted" />
                Ayuda / Soporte
              </Menu.Item>
              <Menu.Separator className="my-1 h-px bg-line" />
              <Menu.Item
                onSelect={() => void signOut()}
                className="flex cursor-pointer items-center gap-2 rounded-lg px-2.5 py-2 text-danger outline-none data-[highlighted]:bg-danger/10"
              >
                <LogOut aria-hidden className="h-4 w-4" />
                Cerrar sesión
              </Menu.Item>
            </Menu.Content>
          </Menu.Portal>
        </Menu.Root>
      </div>
    </aside>
  );
}
