import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import clsx from 'clsx';
import { Archive, Download, FileText, Loader2, RefreshCw } from 'lucide-react';
import { useFrame } from '../frame';
import { buttonClass } from '../../ui';
import { archiveLogs, fetchReport, LOGS_PAGE, useLogs, useLogStats, useReports, type Report } from './api';
import { downloadName } from './archive';
import { countLine, shortDate, sizeB } from './formats';
import { LogRow } from './LogRow';
import { Pagination, SearchField, Spinner, usePageFor, useSettled } from './parts';

const ACTIONS = [
  ['', 'Todas las acciones'],
  ['INSERT', 'Creaciones'],
  ['UPDATE', 'Actualizaciones'],
  ['DELETE', 'Eliminaciones'],
  ['LOGIN', 'Inicios de sesión'],
] as const;

function saveBlob(blob: Blob, name: string) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

function RecentLogs() {
  const queryClient = useQueryClient();
  const { toast } = useFrame();
  const [user, setUser] = useState('');
  const settledUser = useSettled(user);
  const [action, setAction] = useState('');
  const [page, setPage] = usePageFor(JSON.stringify([settledUser, action]));
  const [archiving, setArchiving] = useState(false);
  const logs = useLogs(page, settledUser, action, true);
  const stats = useLogStats(true);
  const data = logs.data;

  const archive = async () => {
    setArchiving(true);
    try {
      const outcome = await archiveLogs(queryClient);
      if (outcome.kind === 'success') toast(`Archivados ${outcome.count} eventos exitosamente`, 'success');
      else toast(outcome.message, 'info');
    } catch (e) {
      toast(`Error al archivar: ${(e as Error).message}`, 'error');
    } finally {
      setArchiving(false);
    }
  };

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-2">
        <SearchField value={user} onChange={setUser} placeholder="Filtrar por usuario..." />
        <select
          aria-label="Acción"
          value={action}
          onChange={(e) => setAction(e.target.value)}
          className="rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink"
        >
          {ACTIONS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={buttonClass.secondary}
          aria-label="Actualizar tabla"
          title="Actualizar tabla"
          onClick={() => void Promise.all([logs.refetch(), stats.refetch()])}
        >
          <RefreshCw aria-hidden className={clsx('h-4 w-4', logs.isFetching && 'animate-spin')} />
        </button>
        <button type="button" className={buttonClass.primary} disabled={archiving} onClick={() => void archive()}>
          {archiving ? <Loader2 aria-hidden className="h-4 w-4 animate-spin" /> : <Archive aria-hidden className="h-4 w-4" />}
          Generar Reporte Mensual
        </button>
      </div>
      {data && (
        <p className="text-sm text-muted">
          {countLine(data.total, 'evento', 'encontrado')}. Usa el botón de recargar para traer eventos recientes.
        </p>
      )}
      {stats.data && (
        <p className="text-xs text-muted">
          Total acumulado: {stats.data.total_events} eventos ({sizeB(stats.data.total_size_bytes)})
        </p>
      )}
      {!data ? (
        logs.isPending ? <Spinner /> : null
      ) : data.rows.length === 0 ? (
        <p className="py-10 text-center text-sm text-muted">No hay registros disponibles.</p>
      ) : (
        <>
          <div className="overflow-x-auto rounded-2xl border border-line bg-panel">
            <table className="w-full text-sm" aria-busy={logs.isFetching}>
              <thead className="text-left text-xs text-muted">
                <tr>
                  <th className="w-8 px-2 py-2">
                    <span className="sr-only">Detalle</span>
                  </th>
                  <th className="px-2 py-2 font-medium">Fecha</th>
                  <th className="px-2 py-2 font-medium">Usuario</th>
                  <th className="px-2 py-2 font-medium">Acción</th>
                  <th className="px-2 py-2 font-medium">Módulo</th>
                  <th className="px-2 py-2 font-medium">Detalle principal</th>
                  <th className="px-2 py-2 text-right font-medium">Tamaño</th>
                </tr>
              </thead>
              <tbody>
                {data.rows.map((entry) => (
                  <LogRow key={entry.id} entry={entry} />
                ))}
              </tbody>
            </table>
          </div>
          <Pagination page={page} size={LOGS_PAGE} total={data.total} onPage={setPage} />
        </>
      )}
    </div>
  );
}

function ArchivedReports() {
  const { toast } = useFrame();
  const reports = useReports(true);

  const download = async (report: Report) => {
    if (!report.file_url) {
      toast('Error: El archivo no tiene URL disponible.', 'error');
      return;
    }
    toast('Preparando descarga segura...', 'info');
    try {
      saveBlob(await fetchReport(report), downloadName(report.report_month, report.file_url));
    } catch {
      window.open(report.file_url, '_blank', 'noopener');
    }
  };

  return (
    <div className="space-y-4">
      <p className="text-sm text-muted">
        Los reportes archivados son exportaciones JSON que contienen todos los eventos registrados en un periodo antes de
        ser eliminados de la tabla principal.
      </p>
      {reports.isPending ? (
        <p className="text-sm text-muted">Cargando reportes...</p>
      ) : !reports.data?.length ? (
        <p className="py-10 text-center text-sm text-muted">Aún no hay reportes archivados.</p>
      ) : (
        <ul className="space-y-3">
          {reports.data.map((r) => (
            <li key={r.id} className="flex items-center gap-3 rounded-2xl border border-line bg-panel p-4">
              <FileText aria-hidden className="h-5 w-5 text-muted" />
              <div className="min-w-0 flex-1">
                <h3 className="text-sm font-semibold text-ink">Reporte {r.report_month}</h3>
                <p className="text-xs text-muted">
                  {r.total_events} registros • {sizeB(r.size_bytes)} • Creado: {shortDate(r.created_at)}
                </p>
              </div>
              <button type="button" className={buttonClass.secondary} onClick={() => void download(r)}>
                <Download aria-hidden className="h-4 w-4" />
                Descargar
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function LogsTab() {
  const [tab, setTab] = useState<'recent' | 'archive'>('recent');
  const tabs = [
    ['recent', 'Logs Recientes'],
    ['archive', 'Reportes Archivados'],
  ] as const;
  return (
    <div className="space-y-4">
      <div role="tablist" aria-label="Logs" className="inline-flex gap-1 rounded-xl bg-surface p-1">
        {tabs.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            onClick={() => setTab(key)}
            className={clsx(
              'rounded-lg px-3 py-1.5 text-sm font-medium',
              tab === key ? 'bg-panel text-ink shadow-sm' : 'text-muted hover:text-ink',
            )}
          >
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={tab === 'recent' ? 'Logs Recientes' : 'Reportes Archivados'}>
        {tab === 'recent' ? <RecentLogs /> : <ArchivedReports />}
      </div>
    </div>
  );
}
