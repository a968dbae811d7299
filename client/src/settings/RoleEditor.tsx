import { useState } from 'react';
import { Trash2 } from 'lucide-react';
import type { WorkspaceRoleRecord } from '../core/members/api';
import { permissionCatalogue } from '../core/permissions/catalogue';
import { useToast } from '../core/toast/ToastProvider';
import { buttonClass, useConfirm } from '../ui';
import { messageOf } from './parts';
import { GroupCount, GroupIcon, GroupToggle, PermissionGroupBody } from './PermissionGroupCard';
import { LookChoices, TintedRoleIcon } from './RoleLook';
import { editingCopy, isOwnerRole, onCount, roleWrite, type ReadOnly } from './roleRules';
import { inputClass } from './parts';

export function RoleEditor({
  role,
  readOnly,
  mayGrant,
  onSave,
  onDelete,
}: {
  role: WorkspaceRoleRecord;
  readOnly: ReadOnly;
  mayGrant(key: string): boolean;
  onSave(changes: Pick<WorkspaceRoleRecord, 'name' | 'description' | 'color' | 'icon' | 'permissions'>): Promise<void>;
  onDelete(): Promise<void>;
}) {
  const { toast } = useToast();
  const { dialog, ask } = useConfirm();
  const [draft, setDraft] = useState(() => editingCopy(role));
  const [saving, setSaving] = useState(false);
  const owner = isOwnerRole(role);
  const editable = readOnly === null;
  const active = onCount(draft.permissions, permissionCatalogue, owner);
  const set = (patch: Partial<typeof draft>) => setDraft((d) => ({ ...d, ...patch }));

  const save = async () => {
    if (!draft.name.trim()) {
      toast('Ponle un nombre al rol', 'error');
      return;
    }
    setSaving(true);
    try {
      await onSave(roleWrite(draft));
      toast('Rol actualizado');
    } catch (e) {
      toast(messageOf(e, 'No se pudo guardar el rol'), 'error');
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    const yes = await ask(
      `¿Eliminar el rol "${role.name}"? Los miembros con este rol quedarán sin permisos hasta reasignarlos.`,
    );
    if (!yes) return;
    try {
      await onDelete();
      toast('Rol eliminado');
    } catch (e) {
      toast(messageOf(e, 'No se pudo eliminar'), 'error');
    }
  };

  return (
    <div className="min-w-0 flex-1 space-y-4">
      {dialog}
      <header className="sticky top-0 z-10 flex items-center gap-3 rounded-2xl border border-line bg-panel px-5 py-3">
        <TintedRoleIcon icon={draft.icon} color={draft.color} />
        <h2 className="min-w-0 flex-1 truncate text-lg font-semibold text-ink">
          {draft.name || 'Rol'}
          {role.is_system && (
            <span className="ml-2 rounded-full bg-surface px-2 py-0.5 align-middle text-xs font-medium text-muted">Sistema</span>
          )}
        </h2>
        {readOnly ? (
          <span className="rounded-full bg-surface px-3 py-1 text-xs font-medium text-muted">{readOnly}</span>
        ) : (
          <>
            {!role.is_system && (
              <button
                type="button"
                title="Eliminar rol"
                aria-label="Eliminar rol"
                onClick={() => void remove()}
                className="rounded-lg p-2 text-red-600 hover:bg-red-50 dark:text-red-400 dark:hover:bg-red-950/40"
              >
                <Trash2 aria-hidden className="h-4 w-4" />
              </button>
            )}
            <button type="button" className={buttonClass.primary} disabled={saving} onClick={() => void save()}>
              {saving ? 'Guardando…' : 'Guardar'}
            </button>
          </>
        )}
      </header>

      <section className="flex gap-4 rounded-2xl border border-line bg-panel p-5">
        <TintedRoleIcon icon={draft.icon} color={draft.color} size="h-16 w-16" iconSize="h-8 w-8" />
        <div className="min-w-0 flex-1 space-y-3">
          <input
            aria-label="Nombre del rol"
            placeholder="Nombre del rol"
            disabled={!editable || role.is_system}
            className={inputClass}
            value={draft.name}
            onChange={(e) => set({ name: e.target.value })}
          />
          <input
            aria-label="Descripción"
            placeholder="Descripción corta del rol"
            disabled={!editable}
            className={inputClass}
            value={draft.description}
            onChange={(e) => set({ description: e.target.value })}
          />
          {editable && !role.is_system && (
            <LookChoices color={draft.color} icon={draft.icon} onColor={(color) => set({ color })} onIcon={(icon) => set({ icon })} />
          )}
          <p className="text-xs text-muted">
            {owner
              ? 'El Propietario tiene acceso total y no se puede modificar.'
              : `${role.is_system ? 'Rol del sistema: puedes ajustar sus permisos. · ' : ''}${active} permisos activos`}
          </p>
        </div>
      </section>

      {permissionCatalogue.map((group) => (
        <section key={group.key} data-testid="permission-group" className="rounded-2xl border border-line bg-panel">
          <header className="flex items-center gap-2 border-b border-line px-5 py-3">
            <GroupIcon group={group} className="h-4 w-4 text-muted" />
            <h3 className="flex-1 text-sm font-semibold text-ink">{group.label}</h3>
            <GroupCount group={group} map={draft.permissions} owner={owner} />
            {editable && (
              <GroupToggle group={group} map={draft.permissions} mayGrant={mayGrant} onChange={(permissions) => set({ permissions })} />
            )}
          </header>
          <PermissionGroupBody
            group={group}
            map={draft.permissions}
            owner={owner}
            editable={editable}
            mayGrant={mayGrant}
            onChange={(permissions) => set({ permissions })}
          />
        </section>
      ))}
    </div>
  );
}
