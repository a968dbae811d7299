import { useSession } from './SessionProvider';

/** The person the screens act for: the viewed user while an administrator views as someone. */
export function useActingUser(): { userId: string | null; role: string | null } {
  const { user, impersonatedUserId, impersonatedRoleKey, role } = useSession();
  return impersonatedUserId
    ? { userId: impersonatedUserId, role: impersonatedRoleKey }
    : { userId: user?.id ?? null, role };
}

/** Owner or admin of the active workspace: creates, edits and deletes production records. */
export function useIsManager(): boolean {
  const { role } = useActingUser();
  return role === 'owner' || role === 'admin';
}
