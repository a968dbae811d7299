// The console's reads and writes: every one a procedure the backend refuses to anyone but the
// platform administrator. Results are never persisted (their keys are memory-only).
import { keepPreviousData, useQuery, type QueryClient } from '@tanstack/react-query';
import { backend, type Backend } from '../backend/client';
import { ReadError, rowOf } from '../backend/read';
import { cacheKeys } from '../cache/keys';
import { config } from '../config';
import { archiveCsv, archiveFileName, reportMonth } from './archive';
import type { LogEntry } from './logs';

export const COMPANIES_PAGE = 20;
export const USERS_PAGE = 20;
export const LOGS_PAGE = 50;

export interface Kpis {
  total_companies: number;
  total_users: number;
  total_projects: number;
  total_tasks: number;
  total_clients: number;
  total_files: number;
  total_storage_bytes: number;
  storage_by_company: { company_id: string; company_name: string; bytes: number; file_count: number }[];
  recent_signups: { id: string; name: string | null; email: string | null; created_at: string }[];
}

export interface CompanyRow {
  id: string;
  name: string;
  logo_url: string | null;
  owner_name: string | null;
  created_at: string;
  member_count: number;
  project_count: number;
  tasks_done: number;
  task_count: number;
  client_count: number;
  storage_bytes: number;
}

export interface Membership {
  company_id: string;
  company_name: string;
  role: string;
}

export interface UserRow {
  id: string;
  full_name: string | null;
  email: string | null;
  avatar_url: string | null;
  last_sign_in_at: string | null;
  created_at: string;
  total_projects: number | null;
  tasks_completed: number | null;
  tasks_assigned: number | null;
  files_uploaded: number | null;
  storage_used: number | null;
  memberships: Membership[];
}

export interface Paged<T> {
  rows: T[];
  total: number;
}

export interface Report {
  id: string;
  report_month: string;
  total_events: number;
  size_bytes: number;
  created_at: string;
  file_url: string | null;
  storage_key: string | null;
}

async function call<T>(name: string, args?: Record<string, unknown>, client: Backend = backend()): Promise<T> {
  const answer = await client.rpc(name, args);
  const value = rowOf<T>(name, answer);
  if (value === null) throw new ReadError(name, { message: 'sin respuesta' });
  return value;
}

const search = (text: string) => (text.trim() ? text.trim() : null);

export function useKpis() {
  return useQuery({
    queryKey: cacheKeys.rootKpis(),
    queryFn: () => call<Kpis>('platform_kpis'),
    staleTime: 30_000,
  });
}

export function useCompanies(page: number, text: string) {
  return useQuery({
    queryKey: cacheKeys.rootCompanies(page, text),
    queryFn: () =>
      call<Paged<CompanyRow>>('platform_companies', {
        p_search: search(text),
        p_limit: COMPANIES_PAGE,
        p_offset: page * COMPANIES_PAGE,
      }),
    staleTime: 30_000,
    placeholderData: keepPreviousData,
  });
}

export function useUsers(page: number, text: string) {
  return useQuery({
    queryKey: cacheKeys.rootUsers(page, text),
    queryFn: () =>
      call<Paged<UserRow>>('platform_users', {
        p_search: search(text),
        p_limit: USERS_PAGE,
        p_offset: page * USERS_PAGE,
      }),
    staleTime: 30_000,
    placeholderData: keepPreviousData,
  });
}

export async function updateRole(queryClient: QueryClient, companyId: string, userId: string, role: string) {
  const { error } = await backend().rpc('platform_update_role', {
    company_id: companyId,
    target_user_id: userId,
    new_role: role,
  });
  if (error) throw new Error(error.message);
  await queryClient.invalidateQueries({ queryKey: cacheKeys.rootUsers() });
}

export function useLogs(page: number, user: string, action: string, enabled: boolean) {
  return useQuery({
    queryKey: cacheKeys.platformLogs(page, user, action),
    queryFn: () =>
      call<Paged<LogEntry>>('get_platform_logs', {
        p_limit: LOGS_PAGE,
        p_offset: page * LOGS_PAGE,
        p_user_search: search(user),
        p_action: action || null,
      }),
    enabled,
    placeholderData: keepPreviousData,
  });
}

export function useLogStats(enabled: boolean) {
  return useQuery({
    queryKey: cacheKeys.platformLogsStats(),
    queryFn: () => call<{ total_events: number; total_size_bytes: number }>('get_platform_logs_stats'),
    enabled,
    refetchInterval: enabled ? 30_000 : false,
  });
}

export function useReports(enabled: boolean) {
  return useQuery({
    queryKey: cacheKeys.platformReports(),
    queryFn: () => call<Report[]>('get_monthly_reports'),
    enabled,
  });
}

/** The name behind an id; the id itself when nothing (or an error) answers. */
export function useResolvedName(id: string) {
  return useQuery({
    queryKey: cacheKeys.resolveUuid(id),
    queryFn: async () => {
      const { data, error } = await backend().rpc('resolve_uuid_name', { target_id: id });
      return !error && typeof data === 'string' && data ? data : id;
    },
    staleTime: 24 * 3600_000,
  });
}

export type ArchiveOutcome = { kind: 'success'; count: number } | { kind: 'info'; message: string };

/**
 * Writes every entry before now into a CSV file in the administrator's backups, then asks the
 * backend to record the report and delete exactly those entries.
 */
export async function archiveLogs(queryClient: QueryClient, now: Date = new Date()): Promise<ArchiveOutcome> {
  const client = backend();
  const cutoff = now.toISOString();
  const { data, error } = await client.rpc('get_all_platform_logs', { before_ts: cutoff });
  if (error) throw new Error(error.message);
  const entries = (Array.isArray(data) ? data : []) as LogEntry[];
  if (entries.length === 0) throw new Error('No hay logs para archivar');

  const month = reportMonth(now);
  const fileName = archiveFileName(month, Date.now());
  const file = new Blob([archiveCsv(entries)], { type: 'text/csv;charset=utf-8;' });

  const signed = await client.functions.invoke('r2-sign-upload', {
    body: { scope: 'user', fileName, folder: 'backups' },
  });
  if (signed.error) throw new Error(signed.error.message);
  const answer = signed.data as { uploadUrl?: string; publicUrl?: string; error?: string } | null;
  if (!answer || answer.error || !answer.uploadUrl || !answer.publicUrl) {
    throw new Error(answer?.error ?? 'No se pudo preparar la subida');
  }
  const put = await fetch(answer.uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'text/csv' }, body: file });
  if (!put.ok) throw new Error('No se pudo subir el archivo a R2');

  const commit = await client.rpc('commit_platform_archive', {
    f_url: answer.publicUrl,
    s_bytes: file.size,
    c_count: entries.length,
    rep_month: month,
    cutoff,
  });
  if (commit.error) throw new Error(commit.error.message);
  const result = commit.data as { success?: boolean; archived_count?: number; message?: string | null } | null;
  if (result?.success) {
    await Promise.all([
      queryClient.invalidateQueries({ queryKey: cacheKeys.platformLogs() }),
      queryClient.invalidateQueries({ queryKey: cacheKeys.platformReports() }),
    ]);
    return { kind: 'success', count: result.archived_count ?? entries.length };
  }
  return { kind: 'info', message: result?.message || 'No se encontraron logs para archivar' };
}

/**
 * A report's file, read with the administrator's session: backups are never public. Objects of
 * this backend are read from its backup route; any other address as it is.
 */
export async function fetchReport(report: Report): Promise<Blob> {
  const client = backend();
  const { data } = await client.auth.getSession();
  const token = data.session?.access_token;
  const base = config().backendUrl.replace(/\/+$/, '');
  const url = report.storage_key ? `${base}/storage/v1/backup/${report.storage_key}` : report.file_url!;
  const res = await fetch(url, {
    headers: { apikey: config().publishableKey, ...(token ? { Authorization: `Bearer ${token}` } : {}) },
  });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return res.blob();
}

/** Opens the backend's read-only view of the user's workspace (ends by itself within the hour). */
export async function beginView(userId: string, companyId: string) {
  const { error } = await backend().rpc('platform_begin_view', { user_id: userId, company_id: companyId });
  if (error) throw new Error(error.message);
}

export async function endView() {
  const { error } = await backend().rpc('platform_end_view');
  if (error) console.error('Error al cerrar la vista de usuario:', error.message);
}
