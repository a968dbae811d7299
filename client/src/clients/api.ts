// The clients pages' cached reads and the writes of clients and social accounts.

import { useQuery, type QueryClient } from '@tanstack/react-query';
import { backend, type Backend } from '../core/backend/client';
import { counting, readAll, rowOf } from '../core/backend/read';
import { changed, failure, succeeded, type WriteResult } from '../core/backend/write';
import { cacheKeys } from '../core/cache/keys';
import { useSession } from '../core/session/SessionProvider';
import { BUDGET } from '../production';
import type { ClientFields } from './clientForm';
import type { PageProject, PageTask } from './listing';
import type { ClientRow, SocialAccountRow } from './records';
import type { UpsertArgs } from './vault/vaultForm';

// Named columns, never `*`: the portal's token stays out of every list and page.
export const CLIENT_COLUMNS =
  'id, company_id, name, contact_email, contact_phone, notes, renewal_date, contract_end_date, retainer, retainer_frequency, created_at';
const ACCOUNT_COLUMNS = 'id, company_id, client_id, platform, handle, profile_url, login_email, has_secret, notes, created_at';

export interface ClientsPageData {
  clients: ClientRow[];
  projects: PageProject[];
  tasks: PageTask[];
}

export async function fetchClientsPage(client: Backend, company: string): Promise<ClientsPageData> {
  const [clients, projects, tasks] = await Promise.all([
    readAll<ClientRow>('clients', (counted) =>
      client.from('clients').select(CLIENT_COLUMNS, counting(counted)).eq('company_id', company).order('name').order('id'),
    ),
    readAll<PageProject>('projects', (counted) =>
      client
        .from('projects')
        .select(`id, client_id, status, ${BUDGET}, due_date, start_date, created_at`, counting(counted))
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<PageTask>('tasks', (counted) =>
      client
        .from('tasks')
        .select('client_id, completed, completed_at', counting(counted))
        .eq('company_id', company)
        .order('id'),
    ),
  ]);
  return { clients, projects, tasks };
}

export function useClientsPage(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  return useQuery({
    queryKey: cacheKeys.clientes(activeCompanyId ?? undefined),
    queryFn: () => fetchClientsPage(client, activeCompanyId!),
    enabled: !!activeCompanyId,
  });
}

export interface DetailProject {
  id: string;
  name: string;
  status: string;
  type: string;
  budget?: number | null;
  start_date: string | null;
  due_date: string | null;
}

export interface DetailTask {
  id: string;
  title: string;
  completed: boolean;
  completed_at: string | null;
  due_date: string | null;
  project_id: string | null;
}

export interface ClientDetailData {
  /** Null when there is no such client (or it is not readable). */
  client: ClientRow | null;
  projects: DetailProject[];
  tasks: DetailTask[];
}

export async function fetchClientDetail(client: Backend, id: string): Promise<ClientDetailData> {
  const [row, projects, tasks] = await Promise.all([
    client.from('clients').select(CLIENT_COLUMNS).eq('id', id).maybeSingle(),
    readAll<DetailProject>('projects', (counted) =>
      client
        .from('projects')
        .select(`id, name, status, type, ${BUDGET}, start_date, due_date`, counting(counted))
        .eq('client_id', id)
        .order('created_at', { ascending: false })
        .order('id'),
    ),
    readAll<DetailTask>('tasks', (counted) =>
      client
        .from('tasks')
        .select('id, title, completed, completed_at, due_date, project_id', counting(counted))
        .eq('client_id', id)
        .order('id'),
    ),
  ]);
  return { client: rowOf<ClientRow>('clients', row), projects, tasks };
}

export function useClientDetail(id: string | undefined, client: Backend = backend()) {
  return useQuery({
    queryKey: cacheKeys.clienteDetalle(id),
    queryFn: () => fetchClientDetail(client, id!),
    enabled: !!id,
  });
}

export const fetchAccounts = (client: Backend, clientId: string) =>
  readAll<SocialAccountRow>('client_social_accounts', (counted) =>
    client
      .from('client_social_accounts')
      .select(ACCOUNT_COLUMNS, counting(counted))
      .eq('client_id', clientId)
      .order('created_at')
      .order('id'),
  );

export function useClientAccounts(clientId: string, enabled: boolean, client: Backend = backend()) {
  return useQuery({
    queryKey: cacheKeys.clientAccounts(clientId),
    queryFn: () => fetchAccounts(client, clientId),
    enabled,
  });
}

// ---- writes ------------------------------------------------------------------------------------

export const createClient = (client: Backend, company: string, fields: ClientFields): Promise<WriteResult> =>
  succeeded(client.from('clients').insert({ company_id: company, ...fields }).select('id').single());

export const updateClient = (client: Backend, id: string, fields: ClientFields): Promise<WriteResult> =>
  changed(client.from('clients').update(fields).eq('id', id).select('id'));

export const deleteClient = (client: Backend, id: string): Promise<WriteResult> =>
  changed(client.from('clients').delete().eq('id', id).select('id'));

/** After a client was created or deleted: the list, the pickers and the side bar's summary. */
export function invalidateClientList(queryClient: QueryClient, company: string) {
  return Promise.all(
    [cacheKeys.clientes(company), cacheKeys.clientChoices(company), cacheKeys.sidebar(company)].map((queryKey) =>
      queryClient.invalidateQueries({ queryKey }),
    ),
  );
}

export const upsertAccount = (client: Backend, args: UpsertArgs): Promise<WriteResult> =>
  succeeded(client.rpc('social_account_upsert', args));

/** One account's password: its text (null when none is stored), or a failure. */
export async function revealAccount(
  client: Backend,
  accountId: string,
): Promise<{ value: string | null } | { failed: true }> {
  const { data, error } = await client.rpc('social_account_reveal', { p_id: accountId });
  if (error) {
    failure(error);
    return { failed: true };
  }
  return { value: typeof data === 'string' ? data : null };
}

export const deleteAccount = (client: Backend, accountId: string): Promise<WriteResult> =>
  changed(client.from('client_social_accounts').delete().eq('id', accountId).select('id'));
