import { useCallback, useMemo, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Cloud, HardDrive, Search } from 'lucide-react';
import clsx from 'clsx';
import { backend, type Backend } from '../../core/backend/client';
import { usePermissions } from '../../core/permissions/PermissionsProvider';
import { useSession } from '../../core/session/SessionProvider';
import { useToast } from '../../core/toast/ToastProvider';
import { buttonClass } from '../../ui';
import { ImageViewer, type ViewerImage } from '../ImageViewer';
import { deleteStoredKey, restoreStoredKey, softDeleteStoredKey } from '../runtime';
import {
  deleteProjectWithFiles,
  invalidateFiles,
  invalidateProjects,
  useLocalDiskSpace,
  useStorageFiles,
  useStorageProjects,
} from './api';
import { DeletionDialog } from './DeletionDialog';
import { FileList } from './FileList';
import { actionButton } from './parts';
import { ProjectsTab } from './ProjectsTab';
import {
  CATEGORIES,
  association,
  barSegments,
  chooseSize,
  formatSize,
  groupByProject,
  inSequence,
  isImage,
  projectFiles,
  restoredToast,
  selectionText,
  summarise,
  trashedToast,
  visibleFiles,
  type Category,
  type Deletion,
  type Filters,
  type SizeClass,
  type StorageFile,
  type StorageProject,
  type Summary,
  type Tab,
} from './model';

/** The workspace's stored files: how much they take, and where to trash, restore and delete them. */
export function StoragePage({ client = backend() }: { client?: Backend }) {
  const { activeCompanyId } = useSession();
  const permissions = usePermissions();
  // The frame's route gate shows why to roles without the capability; here nothing is read for them.
  if (permissions.loading || !activeCompanyId || !permissions.can('company.storage.view')) return null;
  return <Storage client={client} company={activeCompanyId} isOwner={permissions.isOwner} />;
}

function Storage({ client, company, isOwner }: { client: Backend; company: string; isOwner: boolean }) {
  const filesQuery = useStorageFiles(company, client);
  const projectsQuery = useStorageProjects(company, client);
  // Read on the desktop for the settings that show it; this page shows neither figure.
  useLocalDiskSpace();
  const all = useMemo(() => filesQuery.data ?? [], [filesQuery.data]);
  const live = useMemo(() => all.filter((f) => !f.deleted_at), [all]);
  const trashed = useMemo(() => all.filter((f) => f.deleted_at), [all]);
  const summary = useMemo(() => summarise(live), [live]);

  return (
    <div className="mx-auto w-full max-w-6xl space-y-6">
      <SummaryCard summary={summary} loading={filesQuery.isPending} />
      <FileManager
        client={client}
        company={company}
        isOwner={isOwner}
        all={all}
        live={live}
        trashed={trashed}
        projects={projectsQuery.data ?? []}
        failed={filesQuery.isError && !filesQuery.data}
      />
    </div>
  );
}

function SummaryCard({ summary, loading }: { summary: Summary; loading: boolean }) {
  return (
    <section className="rounded-2xl border border-line bg-panel p-5" data-testid="storage-summary">
      <div className="flex items-start gap-3">
        <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-sky-100 text-sky-700 dark:bg-sky-950 dark:text-sky-300">
          <Cloud aria-hidden className="h-5 w-5" />
        </span>
        <div className="min-w-0">
          <h2 className="text-base font-semibold text-ink">Almacenamiento en la Nube</h2>
          <p className="text-sm font-medium text-ink" data-testid="storage-usage">
            {loading ? 'Calculando…' : `${summary.total.count} archivos · ${formatSize(summary.total.bytes)} usados`}
          </p>
          <p className="mt-1 text-sm text-muted">
            Tus archivos optimizados se guardan en la nube para acceso remoto instantáneo y visibilidad en portales de
            clientes.
          </p>
        </div>
      </div>
      <div className="mt-5 flex h-3 w-full rounded-full bg-surface" data-testid="storage-bar">
        {barSegments(summary).map((s, i, list) => (
          <div
            key={s.key}
            className={clsx('group relative h-full', i === 0 && 'rounded-l-full', i === list.length - 1 && 'rounded-r-full')}
            style={{ width: `${s.percent}%`, backgroundColor: s.color }}
          >
            <span
              role="tooltip"
              className="pointer-events-none absolute bottom-full left-1/2 mb-2 hidden -translate-x-1/2 whitespace-nowrap rounded-md bg-slate-900 px-2 py-1 text-xs text-white group-hover:block"
            >
              {s.label} · {formatSize(s.bytes)}
            </span>
          </div>
        ))}
      </div>
      <ul className="mt-4 flex flex-wrap gap-x-6 gap-y-2 text-sm" data-testid="storage-legend">
        {CATEGORIES.map((c) => (
          <li key={c.key} className="flex items-center gap-2">
            <span aria-hidden className="h-2.5 w-2.5 rounded-full" style={{ backgroundColor: c.color }} />
            <span className="text-ink">{c.label}</span>
            <span className="tabular-nums text-muted">{formatSize(summary.byCategory[c.key].bytes)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function toggled(set: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(set);
  if (!next.delete(id)) next.add(id);
  return next;
}

interface Viewing {
  images: ViewerImage[];
  start: number;
}

function viewerOver(list: readonly StorageFile[], file: StorageFile): Viewing {
  const images = list.filter(isImage);
  return {
    images: images.map((f) => ({ url: f.public_url, name: f.file_name ?? undefined, key: f.r2_key })),
    start: Math.max(0, images.findIndex((f) => f.id === file.id)),
  };
}

function FileManager({
  client,
  company,
  isOwner,
  all,
  live,
  trashed,
  projects,
  failed,
}: {
  client: Backend;
  company: string;
  isOwner: boolean;
  all: StorageFile[];
  live: StorageFile[];
  trashed: StorageFile[];
  projects: StorageProject[];
  failed: boolean;
}) {
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const [tab, setTab] = useState<Tab>('archivos');
  const [filters, setFilters] = useState<Filters>({ category: 'all', search: '', size: 'all' });
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [showLoose, setShowLoose] = useState(false);
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState<Deletion | null>(null);
  const [viewing, setViewing] = useState<Viewing | null>(null);

  const tabFiles = tab === 'papelera' ? trashed : live;
  const shown = useMemo(() => visibleFiles(tabFiles, filters), [tabFiles, filters]);
  const grouped = useMemo(() => groupByProject(projects, live), [projects, live]);
  const projectNames = useMemo(() => new Map(projects.map((p) => [p.id, p.name])), [projects]);
  const chosen = useMemo(() => tabFiles.filter((f) => selected.has(f.id)), [tabFiles, selected]);

  // A new tab, category or search starts without a selection and without a size filter.
  const reset = (next: Partial<Filters>) => {
    setFilters((f) => ({ ...f, ...next, size: 'all' }));
    setSelected(new Set());
  };

  const run = useCallback(
    async (work: () => Promise<unknown>, success: string) => {
      setBusy(true);
      try {
        await work();
        toast(success, 'success');
      } catch (error) {
        const message = error instanceof Error && error.message.trim() ? error.message : 'Ocurrió un error';
        toast(message, 'error');
      } finally {
        await invalidateFiles(queryClient, company);
        setBusy(false);
      }
    },
    [company, queryClient, toast],
  );

  const trashOne = (f: StorageFile) =>
    void run(() => softDeleteStoredKey(company, f.r2_key), 'Archivo enviado a la papelera');
  const restoreOne = (f: StorageFile) => void run(() => restoreStoredKey(company, f.r2_key), 'Archivo restaurado');
  const bulk = (step: (company: string, key: string) => Promise<void>, toastFor: (n: number) => string) => {
    const list = chosen;
    void run(async () => {
      try {
        await inSequence(list, (f) => step(company, f.r2_key));
      } finally {
        setSelected(new Set());
      }
    }, toastFor(list.length));
  };

  const confirmDeletion = () => {
    const d = asking;
    if (!d) return;
    setAsking(null);
    setSelected(new Set());
    if (d.kind === 'project') {
      void run(async () => {
        try {
          await deleteProjectWithFiles(client, company, d.project.id, d.files);
        } finally {
          await invalidateProjects(queryClient, company);
        }
      }, 'Se borró definitivamente');
      return;
    }
    const files = d.kind === 'one' ? [d.file] : d.files;
    void run(() => inSequence(files, (f) => deleteStoredKey(company, f.r2_key)), 'Se borró definitivamente');
  };


  const tabs: { key: Tab; label: string; count: number }[] = [
    { key: 'archivos', label: 'Archivos', count: live.length },
    { key: 'proyectos', label: 'Proyectos', count: projects.length },
    { key: 'papelera', label: 'Papelera', count: trashed.length },
  ];
  const inTrash = tab === 'papelera';

  return (
    <section className="rounded-2xl border border-line bg-panel p-5" data-testid="file-manager">
      <div className="flex items-start gap-3">
        <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-surface text-ink">
          <HardDrive aria-hidden className="h-5 w-5" />
        </span>
        <div>
          <h2 className="text-base font-semibold text-ink">Administrador de archivos</h2>
          <p className="text-sm text-muted">Revisa, previsualiza y libera espacio.</p>
        </div>
      </div>

      <div role="tablist" aria-label="Administrador de archivos" className="mt-4 flex gap-1 border-b border-line">
        {tabs.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={tab === t.key}
            onClick={() => {
              setTab(t.key);
              reset({});
            }}
            className={clsx(
              '-mb-px border-b-2 px-3 py-2 text-sm font-medium',
              tab === t.key ? 'border-brand text-brand' : 'border-transparent text-muted hover:text-ink',
            )}
          >
            {t.label} <span className="ml-1 rounded-full bg-surface px-1.5 text-xs tabular-nums text-ink">{t.count}</span>
          </button>
        ))}
      </div>

      <div role="tabpanel" aria-label={tabs.find((t) => t.key === tab)!.label} className="mt-4 space-y-3">
        {failed && <p className="text-sm text-red-600 dark:text-red-400">No se pudieron cargar los archivos.</p>}
        {tab === 'proyectos' ? (
          <ProjectsTab
            groups={grouped.groups}
            loose={grouped.loose}
            showLoose={showLoose}
            onShowLoose={setShowLoose}
            expanded={expanded}
            onExpand={(id) => setExpanded((s) => toggled(s, id))}
            isOwner={isOwner}
            busy={busy}
            onDeleteProject={(g) =>
              setAsking({ kind: 'project', project: g.project, files: projectFiles(all, g.project.id) })
            }
            onTrash={trashOne}
            onPreview={(f) => setViewing(viewerOver(live, f))}
          />
        ) : (
          <>
            {inTrash && (
              <div className="flex flex-wrap items-center justify-between gap-3">
                <p className="text-sm text-muted">
                  Los archivos en la papelera siguen ocupando espacio hasta que los borres.
                </p>
                {isOwner && trashed.length > 0 && (
                  <button
                    type="button"
                    className={buttonClass.danger}
                    disabled={busy}
                    onClick={() => setAsking({ kind: 'empty', files: trashed })}
                  >
                    Vaciar papelera
                  </button>
                )}
              </div>
            )}
            <div className="flex flex-wrap items-center gap-2">
              <label className="relative min-w-52 flex-1">
                <Search aria-hidden className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted" />
                <input
                  type="search"
                  aria-label="Buscar por nombre"
                  placeholder="Buscar por nombre…"
                  value={filters.search}
                  onChange={(e) => reset({ search: e.target.value })}
                  className="w-full rounded-xl border border-line bg-panel py-2 pl-9 pr-3 text-sm text-ink placeholder:text-muted"
                />
              </label>
              <div className="flex flex-wrap gap-1.5" role="group" aria-label="Categoría">
                {[{ key: 'all' as const, label: 'Todos', color: '' }, ...CATEGORIES].map((c) => (
                  <button
                    key={c.key}
                    type="button"
                    aria-pressed={filters.category === c.key}
                    onClick={() => reset({ category: c.key as Category | 'all' })}
                    className={clsx(
                      'inline-flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs font-medium',
                      filters.category === c.key
                        ? 'border-brand bg-brand text-white'
                        : 'border-line text-ink hover:bg-surface',
                    )}
                  >
                    {c.color && <span aria-hidden className="h-2 w-2 rounded-full" style={{ backgroundColor: c.color }} />}
                    {c.label}
                  </button>
                ))}
              </div>
            </div>
            {chosen.length > 0 && (
              <div
                className="flex flex-wrap items-center gap-2 rounded-xl border border-brand/30 bg-brand/5 px-3 py-2 text-sm"
                data-testid="selection-bar"
              >
                <span className="flex-1 font-medium text-ink">{selectionText(chosen.length)}</span>
                <button type="button" className={buttonClass.secondary} disabled={busy} onClick={() => setSelected(new Set())}>
                  Cancelar
                </button>
                {inTrash ? (
                  <>
                    <button type="button" className={buttonClass.secondary} disabled={busy} onClick={() => bulk(restoreStoredKey, restoredToast)}>
                      Restaurar
                    </button>
                    <button
                      type="button"
                      className={buttonClass.danger}
                      disabled={busy}
                      onClick={() => setAsking({ kind: 'selected', files: chosen })}
                    >
                      Borrar definitivamente
                    </button>
                  </>
                ) : (
                  <button type="button" className={buttonClass.danger} disabled={busy} onClick={() => bulk(softDeleteStoredKey, trashedToast)}>
                    Enviar a la papelera
                  </button>
                )}
              </div>
            )}
            <FileList
              files={shown}
              selected={selected}
              trash={inTrash}
              busy={busy}
              association={(f) => association(f, projectNames)}
              onToggle={(id) => setSelected((s) => toggled(s, id))}
              onToggleAll={(on) => setSelected(on ? new Set(shown.map((f) => f.id)) : new Set())}
              onChooseSize={(size: SizeClass | 'all') => {
                const next = chooseSize(tabFiles, filters, size, selected);
                setFilters((f) => ({ ...f, size: next.size }));
                setSelected(next.selected);
              }}
              onSelectVisible={() => setSelected(new Set(shown.map((f) => f.id)))}
              onClearSelection={() => setSelected(new Set())}
              onPreview={(f) => setViewing(viewerOver(inTrash ? trashed : live, f))}
              empty={
                tabFiles.length > 0
                  ? 'Ningún archivo coincide con el filtro.'
                  : inTrash
                    ? 'La papelera está vacía.'
                    : 'Aún no hay archivos.'
              }
              actions={(f) =>
                inTrash ? (
                  <>
                    <button type="button" className={clsx(actionButton, 'text-ink')} disabled={busy} onClick={() => restoreOne(f)}>
                      Restaurar
                    </button>
                    <button
                      type="button"
                      className={clsx(actionButton, 'text-red-600 dark:text-red-400')}
                      disabled={busy}
                      onClick={() => setAsking({ kind: 'one', file: f })}
                    >
                      Borrar definitivamente
                    </button>
                  </>
                ) : (
                  <button type="button" className={clsx(actionButton, 'text-ink')} disabled={busy} onClick={() => trashOne(f)}>
                    Enviar a la papelera
                  </button>
                )
              }
            />
          </>
        )}
      </div>

      <DeletionDialog deletion={asking} busy={busy} onCancel={() => setAsking(null)} onConfirm={confirmDeletion} />
      {viewing && <ImageViewer images={viewing.images} start={viewing.start} onClose={() => setViewing(null)} />}
    </section>
  );
}
