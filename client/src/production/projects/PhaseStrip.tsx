import { lazy, Suspense, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Check, ListChecks, Loader2, Settings2 } from 'lucide-react';
import clsx from 'clsx';
import { EmptyState, buttonClass } from '../../ui';
import { backend, type Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { useToast } from '../../core/toast/ToastProvider';
import { nextPhaseStatus, phaseStatusLabel, type PhaseStatus, type ProjectPhaseRow } from '../records';
import { setPhaseStatus } from './api';
import { PhaseIcon } from './phaseIcons';
import { ProgressBar } from './badges';
import { stripSummary } from './phases';

// The editor brings drag and drop: loaded when a manager opens it.
const PhaseEditor = lazy(() => import('./PhaseEditor').then((m) => ({ default: m.PhaseEditor })));

export interface PhaseStripProps {
  /** Undefined while they have not been read: the strip shows loading, or the read's failure. */
  phases: readonly ProjectPhaseRow[] | undefined;
  loadFailed?: boolean;
  onRetry?: () => void;
  canManage: boolean;
  projectId: string;
  companyId: string;
  projectType: string;
  onChanged?: () => void;
  client?: Backend;
}

/** A project's phases as a row of steps; managers cycle a phase's status by clicking it. */
export function PhaseStrip({
  phases,
  loadFailed = false,
  onRetry,
  canManage,
  projectId,
  companyId,
  projectType,
  onChanged,
  client = backend(),
}: PhaseStripProps) {
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const [editing, setEditing] = useState(false);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const ordered = [...(phases ?? [])].sort((a, b) => a.position - b.position);
  const summary = stripSummary(ordered);

  const cycle = async (phase: ProjectPhaseRow) => {
    if (!canManage || busy.has(phase.id)) return;
    setBusy((s) => new Set(s).add(phase.id));
    const failed = await setPhaseStatus(client, phase.id, nextPhaseStatus(phase.status));
    if (failed) toast('No se pudo cambiar el estado de la fase.', 'error');
    // Success or not, show what is stored now.
    await queryClient.invalidateQueries({ queryKey: cacheKeys.phases(projectId) });
    setBusy((s) => {
      const next = new Set(s);
      next.delete(phase.id);
      return next;
    });
    onChanged?.();
  };

  const editor = editing && (
    <Suspense fallback={null}>
      <PhaseEditor
        phases={ordered}
        projectId={projectId}
        companyId={companyId}
        projectType={projectType}
        onClose={() => setEditing(false)}
        onSaved={onChanged}
        client={client}
      />
    </Suspense>
  );

  // Never the empty state (and its editor) before the phases are known: saving an editor opened
  // empty would replace the stored phases by none.
  if (!phases) {
    if (loadFailed) {
      return (
        <div className="rounded-2xl border border-line bg-panel" data-testid="phase-strip-error">
          <EmptyState
            icon={<ListChecks aria-hidden />}
            title="No se pudieron cargar las fases."
            action={
              <button type="button" className={buttonClass.secondary} onClick={onRetry}>
                Reintentar
              </button>
            }
          />
        </div>
      );
    }
    return (
      <div
        className="flex animate-pulse flex-col gap-4 rounded-2xl border border-line bg-panel p-5"
        data-testid="phase-strip-loading"
        aria-busy="true"
        aria-label="Cargando fases"
      >
        <div className="h-8 w-48 rounded-lg bg-slate-200 dark:bg-slate-800" />
        <div className="h-2 rounded-full bg-slate-200 dark:bg-slate-800" />
        <div className="h-10 rounded-lg bg-slate-200 dark:bg-slate-800" />
      </div>
    );
  }

  if (ordered.length === 0) {
    if (!canManage) return null;
    return (
      <div className="rounded-2xl border border-line bg-panel">
        <EmptyState
          icon={<ListChecks aria-hidden />}
          title="Sin fases"
          description="Aún no se han configurado fases para este proyecto."
          action={
            <button type="button" className={buttonClass.primary} onClick={() => setEditing(true)}>
              Añadir fases
            </button>
          }
        />
        {editor}
      </div>
    );
  }

  return (
    <section
      className="flex flex-col gap-5 rounded-2xl border border-line bg-panel p-5"
      data-testid="phase-strip"
    >
      <header className="flex flex-col gap-3">
        <div className="flex items-start gap-4">
          <span className="text-3xl font-semibold text-ink">{summary.percent}%</span>
          <div className="flex-1">
            <p className="text-sm font-medium text-ink">
              {summary.completed} de {summary.total} etapas
            </p>
            <p className="text-xs text-muted">{summary.statusLine}</p>
          </div>
          {canManage && (
            <button type="button" className={buttonClass.secondary} onClick={() => setEditing(true)}>
              <Settings2 aria-hidden className="h-4 w-4" />
              Gestionar
            </button>
          )}
        </div>
        <ProgressBar percent={summary.percent} />
      </header>
      <ol className="flex items-start overflow-x-auto pb-1">
        {ordered.map((phase, i) => {
          const status = phase.status as PhaseStatus;
          const done = status === 'completada';
          const current = status === 'en_progreso';
          const waiting = busy.has(phase.id);
          const tooltip = `${phase.title} · ${phaseStatusLabel(status)}${canManage ? ' (clic para cambiar)' : ''}`;
          return (
            <li
              key={phase.id}
              className="flex min-w-24 flex-1 flex-col items-center gap-2"
              data-status={status}
            >
              <div className="flex w-full items-center">
                <span
                  aria-hidden
                  className={clsx(
                    'h-0.5 flex-1',
                    i === 0 ? 'invisible' : ordered[i - 1].status === 'completada' ? 'bg-brand' : 'bg-line',
                  )}
                />
                <button
                  type="button"
                  title={tooltip}
                  aria-label={tooltip}
                  aria-busy={waiting}
                  aria-disabled={!canManage}
                  onClick={() => void cycle(phase)}
                  className={clsx(
                    'flex h-10 w-10 shrink-0 items-center justify-center rounded-full border-2 transition',
                    done && 'border-brand bg-brand text-white',
                    current && 'border-brand bg-panel text-brand ring-4 ring-brand/15',
                    !done && !current && 'border-line bg-panel text-muted',
                    canManage ? 'cursor-pointer hover:scale-105' : 'cursor-default',
                  )}
                >
                  {waiting ? (
                    <Loader2 aria-hidden className="h-4 w-4 animate-spin" />
                  ) : done ? (
                    <Check aria-hidden className="h-4 w-4" />
                  ) : (
                    <PhaseIcon icon={phase.icon} className="h-4 w-4" />
                  )}
                </button>
                <span
                  aria-hidden
                  className={clsx(
                    'h-0.5 flex-1',
                    i === ordered.length - 1 ? 'invisible' : done ? 'bg-brand' : 'bg-line',
                  )}
                />
              </div>
              <span
                className={clsx('px-1 text-center text-xs', current ? 'font-bold text-ink' : 'text-muted')}
              >
                {phase.title}
              </span>
            </li>
          );
        })}
      </ol>
      {editor}
    </section>
  );
}
