// How the roles editor and the new-role wizard read, change and store a role's permission map.
import type { PermissionMap } from '../core/permissions/rules';
import { permissionCatalogue, type PermissionGroup } from '../core/permissions/catalogue';

export const WIZARD_DEFAULT_COLOR = '#4F46E5';
export const NO_ROLE_COLOR = '#64748B';
export const DEFAULT_ICON = 'shield-check';

export interface RoleLike {
  key: string;
  name: string;
  description: string | null;
  color: string | null;
  icon: string | null;
  is_system: boolean;
  rank: number | null;
  permissions: PermissionMap | null;
}

export interface EditingCopy {
  name: string;
  description: string;
  color: string;
  icon: string;
  permissions: PermissionMap;
}

export const isOwnerRole = (role: Pick<RoleLike, 'key'>) => role.key === 'owner';

export function editingCopy(role: RoleLike): EditingCopy {
  return {
    name: role.name,
    description: role.description ?? '',
    color: role.color || NO_ROLE_COLOR,
    icon: role.icon || DEFAULT_ICON,
    permissions: { ...(role.permissions ?? {}) },
  };
}

/** Only an exact `true` is on; the owner role reads all on. */
export const capabilityOn = (map: PermissionMap, key: string, owner = false) => owner || map[key] === true;

/** The stored value, or "all" when none is stored; the owner role reads "all". */
export function scopeValue(map: PermissionMap, key: string, owner = false): string {
  if (owner) return 'all';
  const stored = map[key];
  return typeof stored === 'string' && stored ? stored : 'all';
}

/** What is written: capabilities that are on as `true`, scopes only when narrower than "all". */
export function storedForm(map: PermissionMap, catalogue: PermissionGroup[] = permissionCatalogue): PermissionMap {
  const out: PermissionMap = {};
  for (const group of catalogue) {
    for (const cap of group.capabilities) if (map[cap.key] === true) out[cap.key] = true;
    for (const scope of group.scopes) {
      const v = map[scope.key];
      if (typeof v === 'string' && v && v !== 'all') out[scope.key] = v;
    }
  }
  return out;
}

/** Capabilities of the catalogue that are on (other stored keys do not count). */
export function onCount(map: PermissionMap, groups: PermissionGroup[] = permissionCatalogue, owner = false): number {
  return groups.reduce((n, g) => n + g.capabilities.filter((c) => capabilityOn(map, c.key, owner)).length, 0);
}

export const allOn = (group: PermissionGroup, map: PermissionMap) =>
  group.capabilities.every((c) => map[c.key] === true);

/**
 * All of the group off when all are on; otherwise all on, except what the editor may not grant
 * (those stay as they are).
 */
export function toggleGroup(
  group: PermissionGroup,
  map: PermissionMap,
  mayGrant: (key: string) => boolean = () => true,
): PermissionMap {
  const next = { ...map };
  const off = allOn(group, map);
  for (const c of group.capabilities) {
    if (off) delete next[c.key];
    else if (mayGrant(c.key)) next[c.key] = true;
  }
  return next;
}

export function toggleCapability(map: PermissionMap, key: string): PermissionMap {
  const next = { ...map };
  if (next[key] === true) delete next[key];
  else next[key] = true;
  return next;
}

export type ReadOnly = 'Solo lectura' | 'Sin permiso para editar' | null;

/**
 * The owner role is never edited; other roles need `roles.manage` and, unless the editor owns the
 * workspace, a rank below the editor's own (as the backend requires).
 */
export function readOnlyReason(
  role: Pick<RoleLike, 'key' | 'rank'>,
  viewer: { canManage: boolean; owner: boolean; rank: number },
): ReadOnly {
  if (isOwnerRole(role)) return 'Solo lectura';
  if (!viewer.canManage) return 'Sin permiso para editar';
  if (!viewer.owner && (role.rank ?? 0) >= viewer.rank) return 'Sin permiso para editar';
  return null;
}

export interface WizardStep {
  id: string;
  label: string;
  group?: PermissionGroup;
}

export function wizardSteps(catalogue: PermissionGroup[] = permissionCatalogue): WizardStep[] {
  return [
    { id: 'identity', label: 'Identidad' },
    ...catalogue.map((g) => ({ id: g.key, label: g.label, group: g })),
    { id: 'summary', label: 'Resumen' },
  ];
}

/** "Siguiente" on the identity step waits for a name. */
export const canLeaveStep = (step: number, name: string) => step !== 0 || name.trim() !== '';

/**
 * Choosing where a new role starts: its permissions are copied (none from scratch); its colour and
 * icon too, but only while no name has been typed.
 */
export function startFrom(draft: EditingCopy, role: RoleLike | null): EditingCopy {
  const permissions = role ? { ...(role.permissions ?? {}) } : {};
  if (!role || draft.name.trim() !== '') return { ...draft, permissions };
  return {
    ...draft,
    permissions,
    color: role.color || WIZARD_DEFAULT_COLOR,
    icon: role.icon || DEFAULT_ICON,
  };
}

export const blankDraft = (): EditingCopy => ({
  name: '',
  description: '',
  color: WIZARD_DEFAULT_COLOR,
  icon: DEFAULT_ICON,
  permissions: {},
});

/** What a save or a create writes: the name trimmed and the permission map in stored form. */
export function roleWrite(draft: EditingCopy) {
  return {
    name: draft.name.trim(),
    description: draft.description,
    color: draft.color,
    icon: draft.icon,
    permissions: storedForm(draft.permissions),
  };
}
