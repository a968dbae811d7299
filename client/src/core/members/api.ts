import { useQuery, type QueryClient } from '@tanstack/react-query';
import { backend, type Backend } from '../backend/client';
import { counting, readAll, rowsOf } from '../backend/read';
import { cacheKeys } from '../cache/keys';
import type { PermissionMap } from '../permissions/rules';
import { computeWorkload, localToday, type MemberWorkload } from './workload';

export interface MemberProfile {
  id: string;
  full_name: string | null;
  avatar_url: string | null;
}

export interface WorkspaceRoleRecord {
  id: string;
  company_id: string;
  key: string;
  name: string;
  description: string | null;
  color: string;
  icon: string;
  is_system: boolean;
  rank: number;
  permissions: PermissionMap;
}

export interface TeamMemberRole {
  key: string;
  name: string | null;
  color: string | null;
  icon: string | null;
  rank: number | null;
}

export interface TeamMember {
  user_id: string;
  role_id: string | null;
  created_at: string;
  full_name: string | null;
  avatar_url: string | null;
  email: string | null;
  is_active: boolean;
  last_sign_in_at: string | null;
  role: TeamMemberRole | null;
}

export const ROLE_COLORS = [
  '#0F766E',
  '#4F46E5',
  '#2563EB',
  '#B45309',
  '#64748B',
  '#0EA5E9',
  '#DB2777',
  '#16A34A',
];
export const DEFAULT_ROLE_COLOR = '#64748B';
export const ROLE_ICONS = ['crown', 'shield-check', 'briefcase', 'wallet', 'user', 'user-round', 'eye'];
export const EDITOR_ROLE_ICONS = ['shield-check', 'briefcase', 'wallet', 'user', 'eye'];
export const DEFAULT_ROLE_ICON = 'shield-check';
export const CUSTOM_ROLE_RANK = 30;

const ROLE_COLUMNS = 'id, company_id, key, name, description, color, icon, is_system, rank, permissions';

/** "custom_" + creation time in base 36 + four random base-36 characters. */
export function customRoleKey(now: number = Date.now(), random: () => number = Math.random): string {
  let tail = '';
  for (let i = 0; i < 4; i += 1) tail += Math.floor(random() * 36).toString(36);
  return `custom_${now.toString(36)}${tail}`;
}

interface TeamRow {
  user_id: string;
  role_id: string | null;
  created_at: string;
  full_name: string | null;
  avatar_url: string | null;
  email: string | null;
  is_active: boolean;
  last_sign_in_at: string | null;
  role_key: string | null;
  role_name: string | null;
  role_color: string | null;
  role_icon: string | null;
  role_rank: number | null;
}

/** Rows of `get_team_members_with_emails`, most senior role first; members without a role count as 0. */
export function mapTeam(rows: TeamRow[]): TeamMember[] {
  const team = rows.map<TeamMember>((r) => ({
    user_id: r.user_id,
    role_id: r.role_id,
    created_at: r.created_at,
    full_name: r.full_name,
    avatar_url: r.avatar_url,
    email: r.email,
    is_active: r.is_active,
    last_sign_in_at: r.last_sign_in_at,
    role:
      r.role_key === null || r.role_key === undefined
        ? null
        : { key: r.role_key, name: r.role_name, color: r.role_color, icon: r.role_icon, rank: r.role_rank },
  }));
  return team.sort((a, b) => (b.role?.rank ?? 0) - (a.role?.rank ?? 0));
}

// ---- reads ----

export async function fetchCompanyMembers(
  company: string,
  client: Backend = backend(),
): Promise<MemberProfile[]> {
  const rows = await readAll<{ user_id: string }>('memberships', (counted) =>
    client
      .from('memberships')
      .select('user_id', counting(counted))
      .eq('company_id', company)
      .order('user_id'),
  );
  const ids = [...new Set(rows.map((r) => r.user_id))];
  if (ids.length === 0) return [];
  return rowsOf<MemberProfile>(
    'profiles',
    await client.from('profiles').select('id, full_name, avatar_url').in('id', ids),
  );
}

export async function fetchRoles(
  company: string,
  client: Backend = backend(),
): Promise<WorkspaceRoleRecord[]> {
  return rowsOf<WorkspaceRoleRecord>(
    'roles',
    await client
      .from('roles')
      .select(ROLE_COLUMNS)
      .eq('company_id', company)
      .order('rank', { ascending: false }),
  );
}

export async function fetchTeam(company: string, client: Backend = backend()): Promise<TeamMember[]> {
  return mapTeam(rowsOf<TeamRow>('team', await client.rpc('get_team_members_with_emails', { cid: company })));
}

export async function fetchWorkload(
  company: string,
  client: Backend = backend(),
): Promise<Record<string, MemberWorkload>> {
  const [tasks, projectMembers, files] = await Promise.all([
    client.from('tasks').select('assignee_id, completed, completed_at, due_date').eq('company_id', company),
    client.from('project_members').select('user_id, project_id').eq('company_id', company),
    client.from('files').select('uploaded_by, size_bytes').eq('company_id', company).is('deleted_at', null),
  ]);
  return computeWorkload(
    rowsOf('tasks', tasks),
    rowsOf('project_members', projectMembers),
    rowsOf('files', files),
    localToday(),
  );
}

export function useCompanyMembers(company: string | null) {
  return useQuery({
    queryKey: cacheKeys.companyMembers(company ?? undefined),
    queryFn: () => fetchCompanyMembers(company!),
    enabled: !!company,
    staleTime: 5 * 60 * 1000,
  });
}

export function useWorkspaceRoles(company: string | null) {
  return useQuery({
    queryKey: cacheKeys.adminRoles(company ?? undefined),
    queryFn: () => fetchRoles(company!),
    enabled: !!company,
  });
}

export function useTeam(company: string | null) {
  return useQuery({
    queryKey: cacheKeys.adminTeam(company ?? undefined),
    queryFn: () => fetchTeam(company!),
    enabled: !!company,
  });
}

export function useMemberWorkload(company: string | null) {
  return useQuery({
    queryKey: cacheKeys.adminKpis(company ?? undefined),
    queryFn: () => fetchWorkload(company!),
    enabled: !!company,
    staleTime: 60 * 1000,
  });
}

// ---- writes (each fails with the backend's error for the page to show) ----

export async function refreshRolesAndTeam(queryClient: QueryClient, company: string): Promise<void> {
  await Promise.all([
    queryClient.invalidateQueries({ queryKey: cacheKeys.adminRoles(company) }),
    queryClient.invalidateQueries({ queryKey: cacheKeys.adminTeam(company) }),
  ]);
}

function orThrow<T extends { error: unknown }>(result: T): T {
  if (result.error) throw result.error;
  return result;
}

/** An update or delete the row rules refused answers no row: that is a failure, not success. */
function orThrowUnchanged(result: { data: unknown[] | null; error: unknown }): void {
  orThrow(result);
  if (!result.data || result.data.length === 0) throw new Error('No se pudo guardar el cambio.');
}

export async function changeMemberRole(
  company: string,
  userId: string,
  roleId: string | null,
  client: Backend = backend(),
): Promise<void> {
  orThrowUnchanged(
    await client
      .from('memberships')
      .update({ role_id: roleId })
      .eq('company_id', company)
      .eq('user_id', userId)
      .select('id'),
  );
}

export interface NewRole {
  name: string;
  description?: string | null;
  color?: string;
  icon?: string;
  permissions: PermissionMap;
}

export async function createRole(
  company: string,
  role: NewRole,
  client: Backend = backend(),
): Promise<WorkspaceRoleRecord> {
  const description = role.description?.trim();
  const { data } = orThrow(
    await client
      .from('roles')
      .insert({
        company_id: company,
        key: customRoleKey(),
        name: role.name.trim(),
        description: description ? description : null,
        color: role.color ?? DEFAULT_ROLE_COLOR,
        icon: role.icon ?? DEFAULT_ROLE_ICON,
        is_system: false,
        rank: CUSTOM_ROLE_RANK,
        permissions: role.permissions,
      })
      .select(ROLE_COLUMNS)
      .single(),
  );
  return data as WorkspaceRoleRecord;
}

export type RoleChanges = Partial<
  Pick<WorkspaceRoleRecord, 'name' | 'description' | 'color' | 'icon' | 'permissions'>
>;

export async function updateRole(
  roleId: string,
  changes: RoleChanges,
  client: Backend = backend(),
): Promise<void> {
  orThrowUnchanged(await client.from('roles').update(changes).eq('id', roleId).select('id'));
}

export async function deleteRole(roleId: string, client: Backend = backend()): Promise<void> {
  orThrowUnchanged(await client.from('roles').delete().eq('id', roleId).select('id'));
}

export async function setMemberActive(
  company: string,
  userId: string,
  active: boolean,
  client: Backend = backend(),
): Promise<void> {
  orThrowUnchanged(
    await client
      .from('memberships')
      .update({ is_active: active })
      .eq('company_id', company)
      .eq('user_id', userId)
      .select('id'),
  );
}

/** Revoking access and cancelling an invitation are the same write. */
export const revokeAccess = (company: string, userId: string, client?: Backend) =>
  setMemberActive(company, userId, false, client);
export const restoreAccess = (company: string, userId: string, client?: Backend) =>
  setMemberActive(company, userId, true, client);

/**
 * The member and role writes of the settings pages for the given workspace; each one refreshes
 * the roles and the team afterwards (also after a failure, so the page shows the true state) and
 * rethrows the backend's error.
 */
export function memberWrites(queryClient: QueryClient, company: string, client: Backend = backend()) {
  const then = async <T>(work: Promise<T>): Promise<T> => {
    try {
      return await work;
    } finally {
      await refreshRolesAndTeam(queryClient, company);
    }
  };
  return {
    changeMemberRole: (userId: string, roleId: string | null) =>
      then(changeMemberRole(company, userId, roleId, client)),
    createRole: (role: NewRole) => then(createRole(company, role, client)),
    updateRole: (roleId: string, changes: RoleChanges) => then(updateRole(roleId, changes, client)),
    deleteRole: (roleId: string) => then(deleteRole(roleId, client)),
    revokeAccess: (userId: string) => then(revokeAccess(company, userId, client)),
    restoreAccess: (userId: string) => then(restoreAccess(company, userId, client)),
  };
}
