import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { useQueryClient } from '@tanstack/react-query';
import clsx from 'clsx';
import { Eye } from 'lucide-react';
import { useFrame } from '../core/frame/pageHeader';
import {
  memberWrites,
  useMemberWorkload,
  useTeam,
  useWorkspaceRoles,
  type TeamMember,
} from '../core/members/api';
import type { MemberWorkload } from '../core/members/workload';
import { usePermissions } from '../core/permissions/PermissionsProvider';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { resendInvitation } from './api';
import { StoredImageOrInitial } from './Initial';
import { messageOf, primarySmallClass, SettingsSection, smallButtonClass } from './parts';
import { RolePicker } from './RolePicker';
import {
  displayName,
  pickerRoles,
  rowActions,
  sortByJoining,
  stateBadge,
  STATE_TOOLTIPS,
  type Viewer,
} from './team';

const REVOKED = 'Acceso revocado / Invitación cancelada.';
const NOT_REVOKED = 'No se pudo desactivar el acceso';
const badgeClass = 'rounded-full px-2 py-0.5 text-xs font-medium';

function Figures({ w }: { w: MemberWorkload }) {
  return (
    <p className="mt-1 flex flex-wrap gap-3 text-xs text-muted" data-testid="member-workload">
      <span title="Tareas asignadas">{w.assigned} tareas</span>
      <span title="Completadas" style={{ color: '#16a34a' }}>
        {w.completed} completadas
      </span>
      {w.overdue > 0 && (
        <span title="Atrasadas" style={{ color: '#dc2626' }}>
          {w.overdue} atrasadas
        </span>
      )}
      {w.onTimePct !== null && <span>{w.onTimePct}% a tiempo</span>}
      {w.files > 0 && <span title="Archivos subidos">{w.files} archivos</span>}
    </p>
  );
}

export function TeamSection({ companyId }: { companyId: string }) {
  const { user, setImpersonation } = useSession();
  const permissions = usePermissions();
  const { openInviteDialog } = useFrame();
  const { toast } = useToast();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const team = useTeam(companyId);
  const workload = useMemberWorkload(companyId);
  const roles = useWorkspaceRoles(companyId);
  const [accessBusy, setAccessBusy] = useState(false);
  const [resending, setResending] = useState<string | null>(null);
  const writes = memberWrites(queryClient, companyId);
  const viewer: Viewer = { userId: user?.id ?? '', rank: permissions.rank, can: permissions.can };
  const offered = pickerRoles(roles.data ?? [], permissions.rank);

  const access = async (work: () => Promise<void>, done: string, fallback: string) => {
    setAccessBusy(true);
    try {
      await work();
      toast(done);
    } catch (e) {
      toast(messageOf(e, fallback), 'error');
    } finally {
      setAccessBusy(false);
    }
  };

  const accessButton = (label: string, work: () => Promise<void>, done: string, fallback: string) => (
    <button type="button" className={smallButtonClass} disabled={accessBusy} onClick={() => void access(work, done, fallback)}>
      {label}
    </button>
  );

  const resend = async (email: string) => {
    setResending(email);
    try {
      await resendInvitation(email, companyId);
      toast(`Invitación reenviada por correo a ${email}`);
    } catch (e) {
      toast(messageOf(e, 'No se pudo reenviar la invitación'), 'error');
    } finally {
      setResending(null);
    }
  };

  const copyLink = async () => {
    await navigator.clipboard.writeText(`${window.location.origin}/login?invited_company_id=${companyId}`);
    toast('¡Enlace de invitación copiado al portapapeles! Envíaselo a tu nuevo miembro.');
  };

  const changeRole = async (m: TeamMember, roleId: string) => {
    try {
      await writes.changeMemberRole(m.user_id, roleId);
      toast('Rol actualizado');
    } catch (e) {
      toast(messageOf(e, 'No se pudo cambiar el rol'), 'error');
    }
  };

  const row = (m: TeamMember) => {
    const name = displayName(m);
    const badge = stateBadge(m, viewer.userId);
    const can = rowActions(m, viewer);
    const w = workload.data?.[m.user_id];
    return (
      <div
        key={m.user_id}
        data-testid="member-row"
        data-dimmed={m.is_active ? undefined : true}
        className={clsx('flex flex-wrap items-center gap-3 px-5 py-3', !m.is_active && 'opacity-55')}
      >
        <StoredImageOrInitial src={m.avatar_url} name={name} className="h-10 w-10 rounded-full" />
        <div className="min-w-48 flex-1">
          <p className="flex flex-wrap items-center gap-1.5 text-sm font-medium text-ink">
            {name}
            {m.user_id === viewer.userId && <span className={clsx(badgeClass, 'bg-brand/10 text-brand')}>Tú</span>}
            {m.role?.key === 'owner' && (
              <span className={clsx(badgeClass, 'bg-amber-100 text-amber-800 dark:bg-amber-900/40 dark:text-amber-200')}>
                Propietario
              </span>
            )}
            {badge && (
              <span
                title={STATE_TOOLTIPS[badge]}
                className={clsx(
                  badgeClass,
                  badge === 'Inactivo' && 'bg-slate-200 text-slate-700 dark:bg-slate-700 dark:text-slate-200',
                  badge === 'Invitado' && 'bg-sky-100 text-sky-800 dark:bg-sky-900/40 dark:text-sky-200',
                  badge === 'Activo' && 'bg-green-100 text-green-800 dark:bg-green-900/40 dark:text-green-200',
                )}
              >
                {badge}
              </span>
            )}
          </p>
          {m.email && <p className="text-xs text-muted">{m.email}</p>}
          {m.is_active && w && <Figures w={w} />}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {can.resend && m.email && (
            <button
              type="button"
              className={smallButtonClass}
              disabled={resending === m.email}
              onClick={() => void resend(m.email!)}
            >
              {resending === m.email ? 'Reenviando...' : 'Reenviar correo'}
            </button>
          )}
          {can.copyLink && (
            <button type="button" className={smallButtonClass} title="Copiar enlace directo de invitación" onClick={() => void copyLink()}>
              Copiar enlace
            </button>
          )}
          {can.cancelInvite && accessButton('Borrar invitación', () => writes.revokeAccess(m.user_id), REVOKED, NOT_REVOKED)}
          {can.revoke && accessButton('Desactivar acceso', () => writes.revokeAccess(m.user_id), REVOKED, NOT_REVOKED)}
          {can.restore &&
            accessButton('Activar acceso', () => writes.restoreAccess(m.user_id), 'Acceso reactivado correctamente', 'No se pudo activar el acceso')}
          {can.viewAs && (
            <button
              type="button"
              aria-label="Ver aplicación como este usuario"
              title="Ver aplicación como este usuario"
              className="rounded-lg p-2 text-muted hover:bg-surface hover:text-ink"
              onClick={() => {
                setImpersonation(m.user_id, m.role?.key ?? 'member');
                navigate('/');
              }}
            >
              <Eye aria-hidden className="h-4 w-4" />
            </button>
          )}
          {can.picker && (
            <RolePicker
              current={{ id: m.role_id, name: m.role?.name ?? null, color: m.role?.color ?? null, icon: m.role?.icon ?? null }}
              roles={offered}
              opens={can.pickerOpens}
              onChoose={(roleId) => void changeRole(m, roleId)}
            />
          )}
        </div>
      </div>
    );
  };

  return (
    <SettingsSection
      id="equipo"
      title="Equipo e invitaciones"
      actions={
        permissions.can('members.invite') && (
          <button type="button" className={primarySmallClass} onClick={openInviteDialog}>
            Invitar
          </button>
        )
      }
    >
      {team.isPending ? (
        <p className="px-5 py-4 text-sm text-muted">Cargando equipo y miembros…</p>
      ) : (
        sortByJoining(team.data ?? []).map(row)
      )}
    </SettingsSection>
  );
}
