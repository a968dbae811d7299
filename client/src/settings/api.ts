import { useQuery } from '@tanstack/react-query';
import { backend } from '../core/backend/client';
import { rowsOf } from '../core/backend/read';
import { workspaceItems } from './workspaces';

/**
 * Every membership of the user, active or not, with its workspace and role. Read again when the
 * user, the session's memberships or the active workspace change (all three are in the key).
 */
export function useMyWorkspaces(userId: string | null, activeCompanyId: string | null, membershipsSignature: string) {
  return useQuery({
    queryKey: ['my-workspaces', userId, activeCompanyId, membershipsSignature],
    enabled: !!userId,
    queryFn: async () => {
      const rows = rowsOf(
        'memberships',
        await backend()
          .from('memberships')
          .select('company_id, role, is_active, companies(id, name, logo_url), roles(name, color, icon)')
          .eq('user_id', userId!)
          .order('created_at'),
      );
      return workspaceItems(rows, activeCompanyId);
    },
  });
}

export async function createWorkspace(name: string, userId: string): Promise<string> {
  const { data, error } = await backend()
    .from('companies')
    .insert({ name: name.trim(), created_by: userId })
    .select('id')
    .single();
  if (error) throw error;
  return (data as { id: string }).id;
}

export async function deleteWorkspace(companyId: string): Promise<void> {
  const { data, error } = await backend().from('companies').delete().eq('id', companyId).select('id');
  if (error) throw error;
  // A delete the row rules filtered out answers no row: the workspace is still there.
  if (!data?.length) throw new Error('No se pudo eliminar el espacio');
}

/** Sends the invitation e-mail again; an `error` in the answer is a failure too. */
export async function resendInvitation(email: string, companyId: string): Promise<void> {
  const { data: session } = await backend().auth.getSession();
  const { data, error } = await backend().functions.invoke('invite-member', {
    body: { email, company_id: companyId, role_id: null },
    headers: { Authorization: `Bearer ${session.session?.access_token ?? ''}` },
  });
  if (error) throw error;
  const answered = (data as { error?: unknown } | null)?.error;
  if (answered) throw new Error(typeof answered === 'string' ? answered : 'No se pudo reenviar la invitación');
}
