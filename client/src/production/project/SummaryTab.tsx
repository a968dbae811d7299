import { useState, type ReactNode } from 'react';
import clsx from 'clsx';
import { CalendarClock, CheckCircle2, FileBox, ListTodo, Wallet, Columns3, FileText, LayoutDashboard } from 'lucide-react';
import { DatePicker, EmptyState, buttonClass } from '../../ui';
import { ClickToEdit, richTextIsEmpty } from '../../richtext';
import { briefImageUploader } from '../../files';
import {
  PROJECT_MODULES,
  descriptionHtml,
  PROJECT_STATUSES,
  PROJECT_TYPES,
  formatMoney,
  moduleEnabled,
  progressPercent,
  projectStatusOf,
  projectTypeOf,
} from '../records';
import type { ProjectPageData } from './api';
import { ProgressBar } from '../projects/badges';
import { shortDay } from '../projects/figures';
import { detailsDraft, detailsFields, OFFERED_MODULES, switchModule, type DetailsDraft } from './projectPage';
import type { ProjectChange } from './save';

type Detail = NonNullable<ProjectPageData['project']>;

const MODULE_ICONS: Record<string, ReactNode> = {
  tablero: <Columns3 aria-hidden className="h-4 w-4" />,
  brief: <FileText aria-hidden className="h-4 w-4" />,
  muro: <LayoutDashboard aria-hidden className="h-4 w-4" />,
};

const inputClass =
  'w-full rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink placeholder:text-muted focus:border-brand focus:outline-none';

function Tile({
  icon,
  label,
  value,
  color,
  highlighted,
}: {
  icon: ReactNode;
  label: string;
  value: ReactNode;
  color: string;
  highlighted?: boolean;
}) {
  return (
    <div
      className={clsx('flex items-center gap-3 rounded-2xl border bg-panel p-4', highlighted ? 'border-2' : 'border-line')}
      style={highlighted ? { borderColor: color } : undefined}
    >
      <span
        className="flex h-10 w-10 items-center justify-center rounded-xl"
        style={{ background: `${color}1a`, color }}
      >
        {icon}
      </span>
      <div className="min-w-0">
        <div className="text-xs font-medium text-muted">{label}</div>
        <div className="truncate text-lg font-semibold text-ink">{value}</div>
      </div>
    </div>
  );
}

function Panel({ title, action, children }: { title: string; action?: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-2xl border border-line bg-panel p-5">
      <div className="mb-3 flex items-center justify-between gap-2">
        <h2 className="text-sm font-semibold text-ink">{title}</h2>
        {action}
      </div>
      {children}
    </section>
  );
}

function Choice({
  label,
  value,
  onChange,
  options,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  options: readonly { value: string; label: string }[];
}) {
  return (
    <select aria-label={label} className={inputClass} value={value} onChange={(e) => onChange(e.target.value)}>
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[9rem_1fr] items-center gap-3 py-1.5 text-sm">
      <span className="text-muted">{label}</span>
      <span className="min-w-0 text-ink">{children}</span>
    </div>
  );
}

export function SummaryTab({
  data,
  project,
  companyId,
  isManager,
  canSeeBudget,
  save,
}: {
  data: ProjectPageData;
  project: Detail;
  companyId: string | null;
  isManager: boolean;
  canSeeBudget: boolean;
  save: (change: ProjectChange) => Promise<boolean>;
}) {
  const { stats, doneTasks, clients } = data;
  const percent = progressPercent(stats) ?? 0;
  const clientName = clients.find((c) => c.id === project.client_id)?.name;

  return (
    <div className="flex flex-col gap-5">
      <div className="grid grid-cols-2 gap-3 xl:grid-cols-4" data-testid="project-tiles">
        <Tile icon={<ListTodo aria-hidden className="h-5 w-5" />} label="Tareas" value={stats.total} color="#2563eb" />
        <Tile
          icon={<CheckCircle2 aria-hidden className="h-5 w-5" />}
          label="Completadas"
          value={`${stats.done} · ${percent}%`}
          color="#16a34a"
        />
        {canSeeBudget && (
          <Tile
            icon={<Wallet aria-hidden className="h-5 w-5" />}
            label="Presupuesto"
            value={formatMoney(project.budget)}
            color="#7c3aed"
          />
        )}
        <Tile
          icon={<CalendarClock aria-hidden className="h-5 w-5" />}
          label="Entrega"
          value={shortDay(project.due_date) ?? 'Sin fecha'}
          color="#ca8a04"
          highlighted
        />
      </div>

      {stats.total > 0 && (
        <Panel
          title="Progreso de tareas"
          action={
            <span className="text-sm font-medium text-muted">
              {stats.done}/{stats.total}
            </span>
          }
        >
          <ProgressBar percent={percent} />
        </Panel>
      )}

      <div className="grid grid-cols-1 gap-5 xl:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <div className="flex flex-col gap-5">
          <Panel title="Descripción">
            <div data-testid="project-description" className="-mx-2">
              <ClickToEdit
                value={descriptionHtml(project.description)}
                readOnly={!isManager}
                placeholder="Describe el proyecto, alcance y notas…"
                onSave={(html) => void save({ description: richTextIsEmpty(html) ? null : html })}
                uploadImage={briefImageUploader(companyId, project.id)}
              />
            </div>
          </Panel>
          <Details project={project} clientName={clientName} clients={clients} {...{ isManager, canSeeBudget, save }} />
        </div>
        <div className="flex flex-col gap-5">
          <Panel title="Tareas completadas">
            {doneTasks.length === 0 ? (
              <EmptyState
                compact
                icon={<CheckCircle2 aria-hidden />}
                title="Nada completado aún"
                description="Las tareas terminadas del tablero aparecerán aquí."
              />
            ) : (
              <ul className="flex max-h-80 flex-col divide-y divide-line overflow-y-auto" data-testid="done-tasks">
                {doneTasks.map((t) => (
                  <li key={t.id} className="flex items-center gap-2 py-2 text-sm">
                    <CheckCircle2 aria-hidden className="h-4 w-4 shrink-0 text-emerald-600" />
                    <span className="min-w-0 flex-1 truncate text-ink">{t.title}</span>
                    <span className="shrink-0 text-xs text-muted">{shortDay(t.completed_at) ?? ''}</span>
                  </li>
                ))}
              </ul>
            )}
          </Panel>
          <Panel title="Entregables para el cliente">
            <div className="flex flex-col items-center gap-1 rounded-xl border border-dashed border-line px-4 py-6 text-center">
              <FileBox aria-hidden className="h-6 w-6 text-muted" />
              <p className="text-sm font-medium text-ink">Espacio para documentos entregables</p>
              <p className="text-xs text-muted">Próximamente: conexión con Google Drive y Dropbox.</p>
            </div>
          </Panel>
          {isManager && <Modules project={project} save={save} />}
        </div>
      </div>
    </div>
  );
}

function Details({
  project,
  clientName,
  clients,
  isManager,
  canSeeBudget,
  save,
}: {
  project: Detail;
  clientName: string | undefined;
  clients: ProjectPageData['clients'];
  isManager: boolean;
  canSeeBudget: boolean;
  save: (change: ProjectChange) => Promise<boolean>;
}) {
  const [draft, setDraft] = useState<DetailsDraft | null>(null);
  const set = (change: Partial<DetailsDraft>) => setDraft((d) => (d ? { ...d, ...change } : d));

  if (!draft) {
    return (
      <Panel
        title="Detalles"
        action={
          isManager && (
            <button type="button" className={buttonClass.secondary} onClick={() => setDraft(detailsDraft(project))}>
              Editar
            </button>
          )
        }
      >
        <div data-testid="project-details">
          <Row label="Nombre">{project.name}</Row>
          <Row label="Tipo">{projectTypeOf(project.type).label}</Row>
          <Row label="Estado">{projectStatusOf(project.status).label}</Row>
          <Row label="Cliente">{clientName ?? 'Sin cliente'}</Row>
          {canSeeBudget && <Row label="Presupuesto">{formatMoney(project.budget)}</Row>}
          <Row label="Fecha inicio">{shortDay(project.start_date) ?? 'Sin fecha'}</Row>
          <Row label="Fecha entrega">{shortDay(project.due_date) ?? 'Sin fecha'}</Row>
        </div>
      </Panel>
    );
  }

  const submit = async () => {
    const change = detailsFields(draft, project.name, canSeeBudget);
    setDraft(null);
    await save(change);
  };

  return (
    <Panel
      title="Detalles"
      action={
        <div className="flex gap-2">
          <button type="button" className={buttonClass.secondary} onClick={() => setDraft(null)}>
            Cancelar
          </button>
          <button type="button" className={buttonClass.primary} onClick={() => void submit()}>
            Guardar
          </button>
        </div>
      }
    >
      <div data-testid="project-details-form">
        <Row label="Nombre">
          <input
            aria-label="Nombre"
            className={inputClass}
            placeholder="Nombre del proyecto"
            value={draft.name}
            onChange={(e) => set({ name: e.target.value })}
          />
        </Row>
        <Row label="Tipo">
          <Choice label="Tipo" value={draft.type} onChange={(type) => set({ type })} options={PROJECT_TYPES} />
        </Row>
        <Row label="Estado">
          <Choice
            label="Estado"
            value={draft.status}
            onChange={(status) => set({ status })}
            options={PROJECT_STATUSES}
          />
        </Row>
        <Row label="Cliente">
          <Choice
            label="Cliente"
            value={draft.clientId}
            onChange={(clientId) => set({ clientId })}
            options={[{ value: '', label: 'Sin cliente' }, ...clients.map((c) => ({ value: c.id, label: c.name }))]}
          />
        </Row>
        {canSeeBudget && (
          <Row label="Presupuesto">
            <input
              aria-label="Presupuesto"
              type="number"
              min={0}
              className={inputClass}
              value={draft.budget}
              onChange={(e) => set({ budget: e.target.value })}
            />
          </Row>
        )}
        <Row label="Fecha inicio">
          <DatePicker value={draft.startDate} onChange={(v) => set({ startDate: v })} placeholder="Sin fecha" />
        </Row>
        <Row label="Fecha entrega">
          <DatePicker value={draft.dueDate} onChange={(v) => set({ dueDate: v })} placeholder="Sin fecha" />
        </Row>
      </div>
    </Panel>
  );
}

function Modules({ project, save }: { project: Detail; save: (change: ProjectChange) => Promise<boolean> }) {
  return (
    <Panel title="Módulos del proyecto">
      <p className="mb-3 text-xs text-muted">
        Activa solo lo que este proyecto necesita. Resumen y Progreso siempre están disponibles.
      </p>
      <ul className="flex flex-col gap-2">
        {PROJECT_MODULES.filter((m) => OFFERED_MODULES.has(m.key)).map((m) => {
          const on = moduleEnabled(project, m.key);
          return (
            <li key={m.key} className="flex items-center gap-3 rounded-xl border border-line p-3">
              <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-surface text-brand">
                {MODULE_ICONS[m.key]}
              </span>
              <div className="min-w-0 flex-1">
                <div className="text-sm font-medium text-ink">{m.label}</div>
                <div className="text-xs text-muted">{m.description}</div>
              </div>
              <button
                type="button"
                role="switch"
                aria-checked={on}
                aria-label={m.label}
                onClick={() => void save({ modules_enabled: switchModule(project.modules_enabled, m.key, !on) })}
                className={clsx(
                  'relative h-6 w-11 shrink-0 rounded-full transition-colors',
                  on ? 'bg-brand' : 'bg-slate-300 dark:bg-slate-600',
                )}
              >
                <span
                  className={clsx(
                    'absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all',
                    on ? 'left-[22px]' : 'left-0.5',
                  )}
                />
              </button>
            </li>
          );
        })}
      </ul>
    </Panel>
  );
}
