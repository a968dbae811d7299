import { useState } from 'react';
import clsx from 'clsx';
import { Check, IdCard, ListChecks } from 'lucide-react';
import type { NewRole, WorkspaceRoleRecord } from '../core/members/api';
import { useToast } from '../core/toast/ToastProvider';
import { buttonClass } from '../ui';
import { inputClass, messageOf } from './parts';
import { GroupCount, GroupIcon, GroupToggle, PermissionGroupBody } from './PermissionGroupCard';
import { LookChoices, TintedRoleIcon } from './RoleLook';
import {
  blankDraft,
  canLeaveStep,
  isOwnerRole,
  NO_ROLE_COLOR,
  DEFAULT_ICON,
  onCount,
  startFrom,
  roleWrite,
  wizardSteps,
} from './roleRules';

const steps = wizardSteps();

export function RoleWizard({
  roles,
  mayGrant,
  onCreate,
  onClose,
}: {
  roles: WorkspaceRoleRecord[];
  mayGrant(key: string): boolean;
  onCreate(role: NewRole): Promise<void>;
  onClose(): void;
}) {
  const { toast } = useToast();
  const [step, setStep] = useState(0);
  const [draft, setDraft] = useState(blankDraft);
  const [source, setSource] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const set = (patch: Partial<typeof draft>) => setDraft((d) => ({ ...d, ...patch }));
  const current = steps[step];
  const last = step === steps.length - 1;
  const total = onCount(draft.permissions);

  const create = async () => {
    if (!draft.name.trim()) {
      toast('Ponle un nombre al rol', 'error');
      setStep(0);
      return;
    }
    setCreating(true);
    try {
      await onCreate(roleWrite(draft));
      toast('Rol creado');
    } catch (e) {
      toast(messageOf(e, 'No se pudo crear el rol'), 'error');
    } finally {
      setCreating(false);
    }
  };

  const choices = [
    { id: null, name: 'Desde cero', color: NO_ROLE_COLOR, icon: DEFAULT_ICON, role: null },
    ...roles.filter((r) => !isOwnerRole(r)).map((r) => ({ id: r.id, name: r.name, color: r.color, icon: r.icon, role: r })),
  ];

  return (
    <div className="flex gap-6" data-testid="role-wizard">
      <ol aria-label="Pasos" className="w-56 shrink-0 space-y-1">
        {steps.map((s, i) => {
          const on = s.group ? onCount(draft.permissions, [s.group]) : 0;
          const Icon = s.group ? null : s.id === 'identity' ? IdCard : ListChecks;
          return (
            <li key={s.id}>
              <button
                type="button"
                aria-current={i === step ? 'step' : undefined}
                onClick={() => setStep(i)}
                className={clsx(
                  'flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm',
                  i === step ? 'bg-brand/10 font-medium text-ink' : 'text-muted hover:bg-surface',
                )}
              >
                <span
                  className={clsx(
                    'flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-xs',
                    i === step ? 'bg-brand text-white' : i < step ? 'bg-green-600 text-white' : 'bg-surface text-muted',
                  )}
                >
                  {i < step ? (
                    <Check aria-hidden className="h-3.5 w-3.5" />
                  ) : s.group ? (
                    <GroupIcon group={s.group} className="h-3.5 w-3.5" />
                  ) : (
                    Icon && <Icon aria-hidden className="h-3.5 w-3.5" />
                  )}
                </span>
                <span className="min-w-0 flex-1 truncate">{s.label}</span>
                {on > 0 && <span className="text-xs text-brand">{on}</span>}
              </button>
            </li>
          );
        })}
      </ol>

      <div className="min-w-0 flex-1 rounded-2xl border border-line bg-panel">
        <div className="border-b border-line px-6 py-4">
          <h2 className="text-lg font-semibold text-ink">Nuevo rol</h2>
        </div>
        <div className="px-6 py-5">
          {current.id === 'identity' && (
            <div className="space-y-5">
              <div className="flex gap-4">
                <TintedRoleIcon icon={draft.icon} color={draft.color} size="h-16 w-16" iconSize="h-8 w-8" />
                <div className="flex-1 space-y-3">
                  <input
                    autoFocus
                    aria-label="Nombre del rol"
                    placeholder="Nombre del rol (p. ej. Diseñador)"
                    className={inputClass}
                    value={draft.name}
                    onChange={(e) => set({ name: e.target.value })}
                  />
                  <input
                    aria-label="Descripción"
                    placeholder="Descripción corta del rol"
                    className={inputClass}
                    value={draft.description}
                    onChange={(e) => set({ description: e.target.value })}
                  />
                </div>
              </div>
              <div>
                <h3 className="mb-2 text-sm font-semibold text-ink">Color e icono</h3>
                <LookChoices color={draft.color} icon={draft.icon} onColor={(color) => set({ color })} onIcon={(icon) => set({ icon })} />
              </div>
              <div>
                <h3 className="text-sm font-semibold text-ink">Partir de…</h3>
                <p className="mb-2 text-xs text-muted">
                  Copia los permisos de un rol existente para ajustarlos, o empieza desde cero.
                </p>
                <div className="flex flex-wrap gap-2">
                  {choices.map((c) => (
                    <button
                      key={c.id ?? 'scratch'}
                      type="button"
                      aria-pressed={source === c.id}
                      onClick={() => {
                        setSource(c.id);
                        setDraft((d) => startFrom(d, c.role));
                      }}
                      className={clsx(
                        'inline-flex items-center gap-2 rounded-lg border px-3 py-1.5 text-sm text-ink',
                        source === c.id ? 'border-brand ring-2 ring-brand/30' : 'border-line hover:bg-surface',
                      )}
                    >
                      <TintedRoleIcon icon={c.icon} color={c.color} size="h-6 w-6" iconSize="h-3.5 w-3.5" />
                      {c.name}
                    </button>
                  ))}
                </div>
              </div>
            </div>
          )}

          {current.group && (
            <div>
              <div className="mb-3 flex items-center gap-2">
                <GroupIcon group={current.group} className="h-5 w-5 text-muted" />
                <h3 className="text-base font-semibold text-ink">{current.group.label}</h3>
                <span className="flex-1 text-sm text-muted">
                  {onCount(draft.permissions, [current.group])} de {current.group.capabilities.length} permisos activos
                </span>
                <GroupToggle
                  group={current.group}
                  map={draft.permissions}
                  mayGrant={mayGrant}
                  onChange={(permissions) => set({ permissions })}
                />
              </div>
              <div className="rounded-xl border border-line">
                <PermissionGroupBody
                  group={current.group}
                  map={draft.permissions}
                  editable
                  mayGrant={mayGrant}
                  onChange={(permissions) => set({ permissions })}
                />
              </div>
            </div>
          )}

          {current.id === 'summary' && (
            <div className="space-y-4">
              <div className="flex items-center gap-4">
                <TintedRoleIcon icon={draft.icon} color={draft.color} size="h-14 w-14" iconSize="h-7 w-7" />
                <div>
                  <p className="text-base font-semibold text-ink">{draft.name.trim() || 'Rol sin nombre'}</p>
                  <p className="text-sm text-muted">{draft.description.trim() || 'Sin descripción'}</p>
                  <p className="text-sm text-ink">{total} permisos en total</p>
                </div>
              </div>
              <div className="grid grid-cols-2 gap-2 md:grid-cols-3">
                {steps.map((s, i) =>
                  s.group ? (
                    <button
                      key={s.id}
                      type="button"
                      onClick={() => setStep(i)}
                      className={clsx(
                        'flex items-center gap-2 rounded-lg border border-line px-3 py-2 text-left text-sm text-ink hover:bg-surface',
                        onCount(draft.permissions, [s.group]) === 0 && 'opacity-60',
                      )}
                    >
                      <GroupIcon group={s.group} className="h-4 w-4 text-muted" />
                      <span className="min-w-0 flex-1 truncate">{s.label}</span>
                      <GroupCount group={s.group} map={draft.permissions} />
                    </button>
                  ) : null,
                )}
              </div>
            </div>
          )}
        </div>
        <footer className="flex items-center gap-3 border-t border-line px-6 py-4">
          <button
            type="button"
            className={buttonClass.secondary}
            onClick={() => (step === 0 ? onClose() : setStep(step - 1))}
          >
            {step === 0 ? 'Cancelar' : 'Atrás'}
          </button>
          <span className="flex-1 text-center text-sm text-muted">
            Paso {step + 1} de {steps.length}
          </span>
          {last ? (
            <button
              type="button"
              className={buttonClass.primary}
              disabled={creating || !draft.name.trim()}
              onClick={() => void create()}
            >
              {creating ? 'Creando…' : 'Crear rol'}
            </button>
          ) : (
            <button
              type="button"
              className={buttonClass.primary}
              disabled={!canLeaveStep(step, draft.name)}
              onClick={() => setStep(step + 1)}
            >
              Siguiente
            </button>
          )}
        </footer>
      </div>
    </div>
  );
}
