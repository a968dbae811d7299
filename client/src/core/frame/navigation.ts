import {
  Building2,
  FolderKanban,
  LayoutDashboard,
  ListChecks,
  ScrollText,
  BarChart3,
  Shield,
  StickyNote,
  Users,
  Wallet,
  Globe,
  type LucideIcon,
} from 'lucide-react';

export interface NavEntry {
  path: string;
  label: string;
  capability: string;
  icon: LucideIcon;
}

/** The side bar's entries, in order; each shows only when its capability passes. */
export const NAV_ENTRIES: readonly NavEntry[] = [
  { path: '/', label: 'Dashboard', capability: 'dashboard.view', icon: LayoutDashboard },
  { path: '/proyectos', label: 'Proyectos', capability: 'projects.view', icon: FolderKanban },
  { path: '/tareas', label: 'Tareas', capability: 'tasks.view', icon: ListChecks },
  { path: '/clientes', label: 'Clientes', capability: 'clients.view', icon: Building2 },
  { path: '/notas', label: 'Notas', capability: 'dashboard.view', icon: StickyNote },
  { path: '/portal', label: 'Portal del cliente', capability: 'portal.manage', icon: Globe },
  { path: '/presupuesto', label: 'Presupuesto', capability: 'presupuesto.view', icon: Wallet },
  { path: '/reportes', label: 'Reportes', capability: 'reports.view', icon: BarChart3 },
];

export const PLATFORM_ENTRY = { path: '/root-admin', label: 'Plataforma', icon: Shield } as const;

export const PLATFORM_ENTRIES = [
  { path: '/root-admin/overview', label: 'Vista General', icon: LayoutDashboard },
  { path: '/root-admin/companies', label: 'Espacios', icon: Building2 },
  { path: '/root-admin/users', label: 'Usuarios', icon: Users },
  { path: '/root-admin/logs', label: 'Logs de Sistema', icon: ScrollText },
] as const;

export function visibleEntries(can: (capability: string) => boolean): NavEntry[] {
  return NAV_ENTRIES.filter((e) => can(e.capability));
}

/** "/" is current only on itself; every other entry also below its path. */
export function isCurrent(entryPath: string, pathname: string): boolean {
  if (entryPath === '/') return pathname === '/';
  return pathname === entryPath || pathname.startsWith(`${entryPath}/`);
}

export const ROLE_LABELS: Readonly<Record<string, string>> = {
  owner: 'Propietario',
  admin: 'Administrador',
  member: 'Miembro',
  client: 'Cliente',
};

/** The label of a workspace role key, or the raw text for a role this client does not know. */
export function roleLabel(role: string | null | undefined): string {
  if (!role) return '';
  return ROLE_LABELS[role] ?? role;
}

/** The first 8 of a section's list, and whether "Ver todos" is needed. */
export const SECTION_LIMIT = 8;
