// Rules of the team list: names, badges, which actions a row offers and the role picker.
import { canAssignRole, canChangeRoleOf } from '../core/permissions/rules';

export interface TeamRowMember {
  user_id: string;
  created_at: string;
  full_name: string | null;
  email: string | null;
  is_active: boolean;
  last_sign_in_at: string | null;
  role: { key: string; rank: number | null } | null;
}

export interface Viewer {
  userId: string;
  rank: number;
  can(key: string): boolean;
}

export function displayName(m: Pick<TeamRowMember, 'full_name' | 'email'>): string {
  return m.full_name || m.email?.split('@')[0] || 'Sin nombre';
}

/** Active and never signed in: still an invitation. */
export const isInvited = (m: TeamRowMember) => m.is_active && m.last_sign_in_at === null;

export const isOwnerMember = (m: TeamRowMember) => m.role?.key === 'owner';

export type StateBadge = 'Inactivo' | 'Invitado' | 'Activo' | null;

export const STATE_TOOLTIPS: Record<Exclude<StateBadge, null>, string> = {
  Inactivo: 'El acceso de este miembro ha sido revocado. No podrá ver ni ingresar a este espacio de trabajo.',
  Invitado: 'Invitación enviada por correo. Esperando a que el miembro complete su registro.',
  Activo: 'Miembro activo con acceso a este espacio de trabajo.',
};

export function stateBadge(m: TeamRowMember, selfId: string): StateBadge {
  if (!m.is_active) return 'Inactivo';
  if (isInvited(m)) return 'Invitado';
  if (isOwnerMember(m) || m.user_id === selfId) return null;
  return 'Activo';
}

/** Oldest membership first. */
export function sortByJoining<T extends Pick<TeamRowMember, 'created_at'>>(members: readonly T[]): T[] {
  return [...members].sort((a, b) => a.created_at.localeCompare(b.created_at));
}

const rankOf = (m: TeamRowMember) => m.role?.rank ?? 0;

/** Access changes follow `members.remove` and the rank rule, never on oneself or the owner. */
function mayChangeAccess(m: TeamRowMember, v: Viewer): boolean {
  return v.can('members.remove') && m.user_id !== v.userId && !isOwnerMember(m) && rankOf(m) <= v.rank;
}

export interface RowActions {
  resend: boolean;
  copyLink: boolean;
  cancelInvite: boolean;
  revoke: boolean;
  restore: boolean;
  viewAs: boolean;
  picker: boolean;
  /** Whether the picker can be opened. */
  pickerOpens: boolean;
}

export function rowActions(m: TeamRowMember, v: Viewer): RowActions {
  const invited = isInvited(m);
  const self = m.user_id === v.userId;
  const access = mayChangeAccess(m, v);
  return {
    resend: invited && v.can('members.invite'),
    copyLink: invited && v.can('members.invite'),
    cancelInvite: invited && access,
    revoke: m.is_active && !invited && access,
    restore: !m.is_active && access,
    viewAs: m.is_active && !self && !invited && rankOf(m) <= v.rank,
    picker: m.is_active,
    pickerOpens:
      v.can('members.role.assign') &&
      canChangeRoleOf(v.rank, { is_active: m.is_active, role: m.role && { key: m.role.key, rank: rankOf(m) } }),
  };
}

export interface PickableRole {
  id: string;
  key: string;
  rank: number | null;
}

/** The roles a picker offers: never the owner role, none above the viewer, most senior first. */
export function pickerRoles<T extends PickableRole>(roles: readonly T[], ownRank: number): T[] {
  return roles.filter((r) => canAssignRole(ownRank, r)).sort((a, b) => (b.rank ?? 0) - (a.rank ?? 0));
}

/** The deletion is confirmed by the workspace's name, blanks around it ignored, letter case kept. */
export const deletionConfirmed = (typed: string, name: string) => typed.trim() !== '' && typed.trim() === name.trim();
