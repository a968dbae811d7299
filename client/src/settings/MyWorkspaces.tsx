import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import clsx from 'clsx';
import { Check, Plus } from 'lucide-react';
import { workspaceRoleLabel } from '../core/permissions/catalogue';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { Dialog } from '../ui';
import { StoredImageOrInitial } from './Initial';
import { createWorkspace, useMyWorkspaces } from './api';
import { DialogActions, inputClass, messageOf, SettingsSection, smallButtonClass } from './parts';
import { RoleIcon, tintedText } from './RoleIcon';

const tint = (color: string, extra: string) => {
  const t = tintedText(color);
  return { style: t.style, className: `${t.className} ${extra}` };
};

export function MyWorkspaces() {
  const { user, memberships, activeCompanyId, setActiveCompany, refreshMemberships } = useSession();
  const signature = memberships.map((m) => `${m.company_id}:${m.role}:${m.companies?.name ?? ''}`).join('|');
  const { data: items = [] } = useMyWorkspaces(user?.id ?? null, activeCompanyId, signature);
  const { toast } = useToast();
  const navigate = useNavigate();
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);

  const close = () => {
    setCreating(false);
    setName('');
  };

  const create = async () => {
    if (!name.trim() || !user) return;
    setBusy(true);
    try {
      const id = await createWorkspace(name, user.id);
      await refreshMemberships();
      setActiveCompany(id);
      toast('Espacio creado');
      close();
      navigate('/');
    } catch (e) {
      toast(messageOf(e, 'No se pudo crear el espacio'), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <SettingsSection title="Mis espacios" description="Los espacios de trabajo a los que perteneces y tu rol en cada uno.">
      {items.map((item) => {
        const current = item.companyId === activeCompanyId;
        return (
          <div
            key={item.companyId}
            data-testid="workspace-row"
            data-dimmed={item.active ? undefined : true}
            className={clsx('flex items-center gap-3 px-5 py-3', !item.active && 'opacity-55')}
          >
            <StoredImageOrInitial src={item.logoUrl} name={item.name} className="h-10 w-10 rounded-xl" />
            <div className="min-w-0 flex-1">
              <p className="flex items-center gap-2 truncate text-sm font-medium text-ink">
                {item.name}
                {current && (
                  <span className="rounded-full bg-brand/10 px-2 py-0.5 text-xs font-medium text-brand">Actual</span>
                )}
                {!item.active && (
                  <span className="rounded-full bg-slate-200 px-2 py-0.5 text-xs text-slate-700 dark:bg-slate-700 dark:text-slate-200">
                    Inactivo
                  </span>
                )}
              </p>
              <p className="mt-0.5 flex items-center gap-1.5 text-xs">
                <RoleIcon icon={item.roleIcon} color={item.roleColor ?? '#64748B'} className="h-3.5 w-3.5" />
                {item.roleName ? (
                  <span {...tint(item.roleColor ?? '#64748B', 'font-medium')}>{item.roleName}</span>
                ) : (
                  <span className="text-muted">{workspaceRoleLabel(item.role)}</span>
                )}
              </p>
            </div>
            {current ? (
              <span title="Espacio actual" className="text-brand">
                <Check aria-label="Espacio actual" className="h-5 w-5" />
              </span>
            ) : (
              item.active && (
                <button type="button" className={smallButtonClass} onClick={() => setActiveCompany(item.companyId)}>
                  Entrar
                </button>
              )
            )}
          </div>
        );
      })}
      <button
        type="button"
        onClick={() => setCreating(true)}
        className="m-3 flex w-[calc(100%-1.5rem)] items-center gap-3 rounded-xl border-2 border-dashed border-line px-4 py-3 text-left hover:bg-surface"
      >
        <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-surface text-muted">
          <Plus aria-hidden className="h-5 w-5" />
        </span>
        <span>
          <span className="block text-sm font-medium text-ink">Crear un nuevo espacio</span>
          <span className="block text-xs text-muted">Para otro proyecto, marca o equipo. Quedarás como propietario.</span>
        </span>
      </button>

      <Dialog
        open={creating}
        onClose={close}
        title="Crear un nuevo espacio"
        footer={
          <DialogActions
            form="new-workspace"
            onCancel={close}
            label="Crear espacio"
            busyLabel="Creando…"
            busy={busy}
            disabled={!name.trim()}
          />
        }
      >
        <form
          id="new-workspace"
          className="space-y-3"
          onSubmit={(e) => {
            e.preventDefault();
            void create();
          }}
        >
          <p className="text-sm text-muted">
            Será un espacio de trabajo independiente. Quedarás como propietario y podrás invitar a tu equipo después.
          </p>
          <label className="block text-sm font-medium text-ink">
            Nombre del espacio
            <input
              required
              autoFocus
              placeholder="Ej: Estudio Norte"
              className={`${inputClass} mt-1`}
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </label>
        </form>
      </Dialog>
    </SettingsSection>
  );
}
