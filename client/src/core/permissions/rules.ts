export type PermissionMap = Record<string, unknown>;

export interface RoleRecord {
  key: string | null;
  name: string | null;
  rank: number | null;
  permissions: PermissionMap | null;
}

/** The joined role may come as an object or a one-element list. */
export function firstRole(joined: unknown): RoleRecord | null {
  const role = Array.isArray(joined) ? joined[0] : joined;
  return role && typeof role === 'object' ? (role as RoleRecord) : null;
}

/**
 * Owner: the role key is "owner", or, while the role is still loading, the membership of the
 * active workspace says "owner" (so an owner never sees a flash of missing rights).
 */
export function isOwnerNow(roleKey: string | null, loading: boolean, membershipRole: string | null): boolean {
  return roleKey === 'owner' || (loading && membershipRole === 'owner');
}

/** Only an exact `true` grants: a stored "true" text or 1 does not. */
export function canDo(owner: boolean, permissions: PermissionMap, key: string): boolean {
  return owner || permissions[key] === true;
}

export function scopeOf(owner: boolean, permissions: PermissionMap, key: string): string {
  if (owner) return 'all';
  const stored = permissions[key];
  return typeof stored === 'string' && stored ? stored : 'all';
}

export interface AssignableRole {
  key: string;
  rank: number | null;
}

/** A member may hand out only non-owner roles no more senior than their own. */
export function canAssignRole(ownRank: number, role: AssignableRole): boolean {
  return role.key !== 'owner' && (role.rank ?? 0) <= ownRank;
}

export interface ChangeableMember {
  is_active: boolean;
  role: { key: string; rank: number } | null;
}

/** The role of an owner, of an inactive member, or of someone more senior cannot be changed. */
export function canChangeRoleOf(ownRank: number, member: ChangeableMember): boolean {
  if (!member.is_active) return false;
  if (member.role?.key === 'owner') return false;
  return (member.role?.rank ?? 0) <= ownRank;
}
