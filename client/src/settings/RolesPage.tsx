import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import clsx from 'clsx';
import { Plus } from 'lucide-react';
import { memberWrites, useWorkspaceRoles, type NewRole } from '../core/members/api';
import { usePermissions } from '../core/permissions/PermissionsProvider';
import { useSession } from '../core/session/SessionProvider';
import { buttonClass } from '../ui';
import { RoleEditor } from './RoleEditor';
import { TintedRoleIcon } from './RoleLook';
import { editingCopy, isOwnerRole, onCount, readOnlyReason } from './roleRules';
import { RoleWizard } from './RoleWizard';

export function RolesPage() {
  const { activeCompanyId } = useSession();
  const permissions = usePermissions();
  const queryClient = useQueryClient();
  const roles = useWorkspaceRoles(activeCompanyId);
  const [selected, setSelected] = useState<string | null>(null);
  const [wizard, setWizard] = useState(false);
  if (!activeCompanyId) return null;

  const writes = memberWrites(queryClient, activeCompanyId);
  const canManage = permissions.can('roles.manage');
  const list = roles.data ?? [];
  const role = list.find((r) => r.id === selected) ?? list[0] ?? null;
  const viewer = { canManage, owner: permissions.isOwner, rank: permissions.rank };

  if (wizard) {
    return (
      <RoleWizard
        roles={list}
        mayGrant={permissions.can}
        onClose={() => setWizard(false)}
        onCreate={async (draft: NewRole) => {
          const created = await writes.createRole(draft);
          setWizard(false);
          setSelected(created.id);
        }}
      />
    );
  }

  return (
    <div className="flex items-start gap-6">
      <aside className="w-64 shrink-0 space-y-2">
        {canManage && (
          <button type="button" className={clsx(buttonClass.primary, 'w-full')} onClick={() => setWizard(true)}>
            <Plus aria-hidden className="h-4 w-4" />
            Crear rol
          </button>
        )}
        {roles.isPending ? (
          <p className="px-2 py-3 text-sm text-muted">Cargando roles…</p>
        ) : (
          <ul className="space-y-1">
            {list.map((r) => {
              const look = editingCopy(r);
              return (
                <li key={r.id}>
                  <button
                    type="button"
                    aria-current={r.id === role?.id ? 'true' : undefined}
                    onClick={() => setSelected(r.id)}
                    className={clsx(
                      'flex w-full items-center gap-3 rounded-xl px-3 py-2 text-left',
                      r.id === role?.id ? 'bg-brand/10 ring-1 ring-brand/30' : 'hover:bg-surface',
                    )}
                  >
                    <TintedRoleIcon icon={look.icon} color={look.color} />
                    <span className="min-w-0">
                      <span className="block truncate text-sm font-medium text-ink">{r.name}</span>
                      <span className="block text-xs text-muted">
                        {isOwnerRole(r) ? 'Acceso total' : `${onCount(r.permissions ?? {})} permisos`}
                      </span>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </aside>
      {role ? (
        <RoleEditor
          key={`${role.id}:${roles.dataUpdatedAt}`}
          role={role}
          readOnly={readOnlyReason(role, viewer)}
          mayGrant={permissions.can}
          onSave={(changes) => writes.updateRole(role.id, changes)}
          onDelete={async () => {
            await writes.deleteRole(role.id);
            setSelected(null);
          }}
        />
      ) : (
        !roles.isPending && <p className="text-sm text-muted">Selecciona un rol para ver y editar sus permisos.</p>
      )}
    </div>
  );
}
