import type { Session, User } from '@supabase/supabase-js';

export const ACTIVE_COMPANY_KEY = 'vemra-active-company';

export type WorkspaceRole = 'owner' | 'admin' | 'member' | 'client';

export interface MembershipCompany {
  id: string;
  name: string;
  logo_url: string | null;
}

export interface Membership {
  company_id: string;
  role: string;
  companies: MembershipCompany | null;
}

export interface SessionState {
  loading: boolean;
  session: Session | null;
  user: User | null;
  memberships: Membership[];
  membershipsReady: boolean;
  activeCompanyId: string | null;
  profileName: string | null;
  profileAvatar: string | null;
  impersonatedUserId: string | null;
  /** Role key handed to `setImpersonation` for the user being viewed. */
  impersonatedRoleKey: string | null;
  /** Workspace to go back to when the impersonation ends. */
  impersonationReturnCompanyId: string | null;
  recoveryMode: boolean;
}

/** The active workspace stays when it is still among the memberships; else the first one, or none. */
export function pickActiveCompany(current: string | null, memberships: Membership[]): string | null {
  if (current && memberships.some((m) => m.company_id === current)) return current;
  return memberships[0]?.company_id ?? null;
}

/** The joined workspace may come as an object or as a one-element list. */
export function normaliseMemberships(rows: unknown): Membership[] {
  if (!Array.isArray(rows)) return [];
  return rows
    .filter((r): r is Record<string, unknown> => !!r && typeof r === 'object')
    .map((r) => {
      const joined = Array.isArray(r.companies) ? r.companies[0] : r.companies;
      return {
        company_id: String(r.company_id),
        role: typeof r.role === 'string' ? r.role : '',
        companies: joined && typeof joined === 'object' ? (joined as MembershipCompany) : null,
      };
    });
}

export interface ImpersonationState {
  impersonatedUserId: string | null;
  activeCompanyId: string | null;
  /** Workspace to go back to when the impersonation ends. */
  returnCompanyId: string | null;
}

export function applyImpersonation(
  state: ImpersonationState,
  userId: string | null,
  companyId?: string | null,
): ImpersonationState {
  let { activeCompanyId, returnCompanyId } = state;
  if (userId && !state.impersonatedUserId) {
    returnCompanyId = activeCompanyId;
    if (companyId) activeCompanyId = companyId;
  } else if (!userId && state.impersonatedUserId) {
    if (returnCompanyId) activeCompanyId = returnCompanyId;
    returnCompanyId = null;
  }
  return { impersonatedUserId: userId ?? null, activeCompanyId, returnCompanyId };
}

export function readStoredActiveCompany(): string | null {
  try {
    return window.localStorage.getItem(ACTIVE_COMPANY_KEY);
  } catch {
    return null;
  }
}

/**
 * The last memberships the backend answered, kept for a start without the backend (no network,
 * backend down): the person then sees their workspaces from the cache instead of onboarding.
 */
export const STORED_MEMBERSHIPS_KEY = 'vemra-memberships';
/** The last rights read for a person in a workspace, kept for the same reason. */
export const STORED_PERMISSIONS_KEY = 'vemra-permissions';

/** The person's name and photo as last read, shown while the backend is out of reach. */
export const STORED_PROFILE_KEY = 'vemra-profile';

export interface StoredProfile {
  profileName: string | null;
  profileAvatar: string | null;
}

export function readStoredProfile(userId: string): StoredProfile | null {
  try {
    const record = JSON.parse(window.localStorage.getItem(STORED_PROFILE_KEY) ?? 'null') as {
      user?: unknown;
      profileName?: unknown;
      profileAvatar?: unknown;
    } | null;
    if (!record || record.user !== userId) return null;
    const text = (v: unknown) => (typeof v === 'string' ? v : null);
    return { profileName: text(record.profileName), profileAvatar: text(record.profileAvatar) };
  } catch {
    return null;
  }
}

export function writeStoredProfile(userId: string, profile: StoredProfile): void {
  try {
    window.localStorage.setItem(STORED_PROFILE_KEY, JSON.stringify({ user: userId, ...profile }));
  } catch {
    // Not kept: offline, the frame shows the e-mail instead.
  }
}

export function readStoredMemberships(userId: string): Membership[] | null {
  try {
    const raw = window.localStorage.getItem(STORED_MEMBERSHIPS_KEY);
    if (!raw) return null;
    const record = JSON.parse(raw) as { user?: unknown; memberships?: unknown };
    if (record.user !== userId) return null;
    const list = normaliseMemberships(record.memberships);
    return list.length > 0 ? list : null;
  } catch {
    return null;
  }
}

export function writeStoredMemberships(userId: string, memberships: Membership[]): void {
  try {
    window.localStorage.setItem(STORED_MEMBERSHIPS_KEY, JSON.stringify({ user: userId, memberships }));
  } catch {
    // Not kept: a start without the backend then waits for it.
  }
}

/**
 * The memberships to show after a read: the answer when there is one; after a failed read the
 * ones shown already, else the stored ones; null when nothing is known yet (never "none" from a
 * failure: onboarding is only for an answer that says so).
 */
export function membershipsAfterRead(
  answer: Membership[] | null,
  shown: Membership[] | null,
  stored: Membership[] | null,
): Membership[] | null {
  if (answer) return answer;
  return shown ?? stored;
}
