import { useState, type FormEvent, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import clsx from 'clsx';
import { DatePicker, Dialog, buttonClass, readableOn } from '../../ui';
import { backend, type Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { PROJECT_STATUSES, PROJECT_TYPES } from '../records';
import type { NamedRow } from '../records';
import { createProject, invalidateAfterProjectWrite, updateProject } from './api';
import {
  EMPTY_FORM,
  fieldsFromForm,
  formFromProject,
  formReady,
  type EditableProject,
  type ProjectFormValues,
} from './projectForm';

export interface ProjectFormDialogProps {
  companyId: string;
  /** The project to edit; absent for a new one. */
  project?: EditableProject & { id: string };
  clients: readonly NamedRow[];
  canSeeBudget: boolean;
  onClose: () => void;
  client?: Backend;
}

function Field({ label, children, htmlFor }: { label: string; children: ReactNode; htmlFor?: string }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={htmlFor} className="text-xs font-medium text-muted">
        {label}
      </label>
      {children}
    </div>
  );
}

const inputClass =
  'w-full rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink placeholder:text-muted focus:border-brand focus:outline-none';

/** Creates or edits a project; waits for the backend and keeps its values when the save fails. */
export function ProjectFormDialog({
  companyId,
  project,
  clients,
  canSeeBudget,
  onClose,
  client = backend(),
}: ProjectFormDialogProps) {
  const queryClient = useQueryClient();
  const [opening] = useState<ProjectFormValues | undefined>(() => (project ? formFromProject(project) : undefined));
  const [values, setValues] = useState<ProjectFormValues>(() => opening ?? EMPTY_FORM);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (change: Partial<ProjectFormValues>) => setValues((v) => ({ ...v, ...change }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || !formReady(values, canSeeBudget)) return;
    setSaving(true);
    setError(null);
    const fields = fieldsFromForm(values, canSeeBudget, opening);
    const failed = project
      ? await updateProject(client, project.id, fields)
      : await createProject(client, companyId, fields);
    setSaving(false);
    if (failed) {
      setError(failed.message ?? 'No se pudo guardar el proyecto.');
      // The list behind the dialog may be out of date (a project deleted elsewhere): show what is stored.
      void queryClient.invalidateQueries({ queryKey: cacheKeys.proyectos(companyId) });
      return;
    }
    void invalidateAfterProjectWrite(queryClient, companyId, project?.id);
    onClose();
  };

  return (
    <Dialog
      open
      onClose={onClose}
      title={project ? 'Editar proyecto' : 'Nuevo proyecto'}
      footer={
        <>
          <div className="flex-1" />
          <button type="button" className={buttonClass.secondary} onClick={onClose}>
            Cancelar
          </button>
          <button
            type="submit"
            form="project-form"
            className={buttonClass.primary}
            disabled={saving || !formReady(values, canSeeBudget)}
          >
            {saving ? 'Guardando…' : project ? 'Guardar cambios' : 'Crear proyecto'}
          </button>
        </>
      }
    >
      <form id="project-form" onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
        <Field label="Nombre *" htmlFor="project-name">
          <input
            id="project-name"
            required
            autoFocus
            className={inputClass}
            placeholder="Ej: Rediseño web corporativa"
            value={values.name}
            onChange={(e) => set({ name: e.target.value })}
          />
        </Field>
        <Field label="Descripción" htmlFor="project-description">
          <textarea
            id="project-description"
            rows={3}
            className={clsx(inputClass, 'resize-none')}
            placeholder="Describe el proyecto…"
            value={values.description}
            onChange={(e) => set({ description: e.target.value })}
          />
        </Field>
        <Field label="Tipo de proyecto">
          <div className="flex flex-wrap gap-2" role="group" aria-label="Tipo de proyecto">
            {PROJECT_TYPES.map((t) => {
              const chosen = values.type === t.value;
              return (
                <button
                  key={t.value}
                  type="button"
                  aria-pressed={chosen}
                  onClick={() => set({ type: t.value })}
                  className={clsx(
                    'rounded-full border px-3 py-1 text-xs font-medium',
                    chosen ? 'border-transparent' : 'border-line text-muted hover:text-ink',
                  )}
                  style={chosen ? { backgroundColor: t.bg, color: readableOn(t.color, t.bg) } : undefined}
                >
                  {t.label}
                </button>
              );
            })}
          </div>
        </Field>
        <Field label="Estado">
          <div className="flex flex-wrap gap-2" role="group" aria-label="Estado">
            {PROJECT_STATUSES.map((s) => {
              const chosen = values.status === s.value;
              return (
                <button
                  key={s.value}
                  type="button"
                  aria-pressed={chosen}
                  onClick={() => set({ status: s.value })}
                  className={clsx(
                    'flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs font-medium',
                    chosen ? 'border-transparent' : 'border-line text-muted hover:text-ink',
                  )}
                  style={chosen ? { backgroundColor: s.bg, color: readableOn(s.text, s.bg) } : undefined}
                >
                  <span className="h-2 w-2 rounded-full" style={{ backgroundColor: s.dot }} />
                  {s.label}
                </button>
              );
            })}
          </div>
        </Field>
        <div className={clsx('grid gap-4', canSeeBudget && 'grid-cols-2')}>
          <Field label="Cliente" htmlFor="project-client">
            <select
              id="project-client"
              className={inputClass}
              value={values.clientId}
              onChange={(e) => set({ clientId: e.target.value })}
            >
              <option value="">Sin cliente</option>
              {clients.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </Field>
          {canSeeBudget && (
            <Field label="Presupuesto" htmlFor="project-budget">
              <input
                id="project-budget"
                type="number"
                min={0}
                step="any"
                inputMode="decimal"
                className={inputClass}
                placeholder="0"
                value={values.budget}
                onChange={(e) => set({ budget: e.target.value })}
              />
            </Field>
          )}
        </div>
        <div className="grid grid-cols-2 gap-4">
          <Field label="Fecha inicio">
            <DatePicker
              value={values.startDate}
              onChange={(startDate) => set({ startDate })}
              placeholder="Fecha inicio"
            />
          </Field>
          <Field label="Fecha entrega">
            <DatePicker
              value={values.dueDate}
              onChange={(dueDate) => set({ dueDate })}
              placeholder="Fecha entrega"
            />
          </Field>
        </div>
        <p className="rounded-xl bg-surface px-3 py-2 text-xs text-muted">
          El brief se redacta dentro del proyecto (pestaña Brief), con editor de texto enriquecido y
          plantillas.
        </p>
        {error && (
          <p
            role="alert"
            className="rounded-xl border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700"
          >
            {error}
          </p>
        )}
      </form>
    </Dialog>
  );
}
