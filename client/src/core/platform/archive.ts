// The monthly archive's pieces: its month label, file names and CSV text.
import type { LogEntry } from './logs';

/** The calendar month before `now`'s local month, as YYYY-MM. */
export function reportMonth(now: Date): string {
  const d = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
}

export function archiveFileName(month: string, nowMs: number): string {
  return `vemra_audit_${month}_${nowMs}.csv`;
}

/** The name a downloaded report is saved under. */
export function downloadName(month: string, url: string): string {
  return `vemra_audit_${month}${url.endsWith('.json') ? '.json' : '.csv'}`;
}

/** One CSV line: every field quoted, quotes inside doubled. */
export function csvLine(fields: string[]): string {
  return fields.map((f) => `"${f.replaceAll('"', '""')}"`).join(',');
}

export const CSV_HEADER = ['Fecha', 'Usuario', 'Email', 'Accion', 'Tabla', 'Detalles'].join(',');

export function entryLine(e: LogEntry): string {
  const at = new Date(e.created_at);
  const when = `${at.toLocaleDateString('es-MX')} ${at.toLocaleTimeString('es-MX', { hour: '2-digit', minute: '2-digit' })}`;
  return csvLine([
    when,
    e.user_name || 'Sistema',
    e.user_email || 'N/A',
    e.action,
    e.table_name ?? '',
    JSON.stringify(e.details ?? {}),
  ]);
}

export function archiveCsv(entries: LogEntry[]): string {
  return [CSV_HEADER, ...entries.map(entryLine)].join('\n');
}
