// The settings navigation: which items exist, which the user sees, which one is current and what
// choosing one does. Pure, so that the layout only draws what these answer.

export type SettingsPageName = 'cuenta' | 'espacio' | 'almacenamiento' | 'roles';

export interface SettingsItem {
  id: string;
  label: string;
  page: SettingsPageName;
  section?: string;
  subtitle: string;
  /** The capability the item needs; none means always shown. */
  capability?: string;
}

export interface SettingsGroup {
  id: string;
  title: string;
  items: SettingsItem[];
}

export const SETTINGS_GROUPS: SettingsGroup[] = [
  {
    id: 'cuenta',
    title: 'Tu cuenta',
    items: [
      { id: 'perfil', label: 'Perfil', page: 'cuenta', section: 'perfil', subtitle: 'Tu foto y tu nombre' },
      {
        id: 'seguridad',
        label: 'Seguridad',
        page: 'cuenta',
        section: 'seguridad',
        subtitle: 'Correo, contraseña y verificación',
      },
      {
        id: 'apariencia',
        label: 'Apariencia',
        page: 'cuenta',
        section: 'apariencia',
        subtitle: 'El tema de la interfaz',
      },
    ],
  },
  {
    id: 'espacio',
    title: 'Tu espacio',
    items: [
      {
        id: 'espacio',
        label: 'Datos del espacio',
        page: 'espacio',
        section: 'espacio',
        subtitle: 'Nombre, logo y tus espacios',
      },
      {
        id: 'equipo',
        label: 'Equipo',
        page: 'espacio',
        section: 'equipo',
        subtitle: 'Miembros e invitaciones',
        capability: 'members.view',
      },
      {
        id: 'almacenamiento',
        label: 'Almacenamiento',
        page: 'almacenamiento',
        subtitle: 'Tus archivos y el espacio usado',
        capability: 'company.storage.view',
      },
      {
        id: 'roles',
        label: 'Roles y permisos',
        page: 'roles',
        subtitle: 'Qué puede hacer cada rol',
        capability: 'roles.manage',
      },
    ],
  },
];

export const DEFAULT_SUBTITLE = 'Tu cuenta y tu espacio';

/** The groups with the items the user may see; a group left without items is dropped. */
export function visibleGroups(can: (key: string) => boolean, groups = SETTINGS_GROUPS): SettingsGroup[] {
  return groups
    .map((g) => ({ ...g, items: g.items.filter((i) => !i.capability || can(i.capability)) }))
    .filter((g) => g.items.length > 0);
}

const SECTIONED_PAGES: SettingsPageName[] = ['cuenta', 'espacio'];

/**
 * On the account and workspace pages: that page's item whose section is active, else its first
 * item. Elsewhere: the first item whose page is in the address.
 */
export function currentItem(
  groups: SettingsGroup[],
  pathname: string,
  activeSection: string | null,
): SettingsItem | null {
  const items = groups.flatMap((g) => g.items);
  const page = pathname.replace(/\/+$/, '').split('/')[2] as SettingsPageName | undefined;
  if (page && SECTIONED_PAGES.includes(page)) {
    const ofPage = items.filter((i) => i.page === page);
    return ofPage.find((i) => i.section === activeSection) ?? ofPage[0] ?? null;
  }
  return items.find((i) => pathname.includes(`/configuracion/${i.page}`)) ?? null;
}

export function itemAddress(item: SettingsItem): string {
  return `/configuracion/${item.page}${item.section ? `#${item.section}` : ''}`;
}

export type ItemChoice = { kind: 'scroll'; section: string } | { kind: 'navigate'; to: string };

/** On its own page an item with a section only scrolls there; otherwise its address is opened. */
export function chooseItem(item: SettingsItem, pathname: string): ItemChoice {
  const shown = pathname.replace(/\/+$/, '') === `/configuracion/${item.page}`;
  if (shown && item.section) return { kind: 'scroll', section: item.section };
  return { kind: 'navigate', to: itemAddress(item) };
}

/** The current item's group opens again when the current item changes; others keep their state. */
export function openWithCurrent(open: Record<string, boolean>, currentGroup: string | null): Record<string, boolean> {
  if (!currentGroup || open[currentGroup] !== false) return open;
  return { ...open, [currentGroup]: true };
}

export function groupOf(groups: SettingsGroup[], item: SettingsItem | null): string | null {
  if (!item) return null;
  return groups.find((g) => g.items.some((i) => i.id === item.id))?.id ?? null;
}
