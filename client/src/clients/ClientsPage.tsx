import { lazy, Suspense, useMemo, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Plus, RefreshCw, Users } from 'lucide-react';
import {
  EmptyState,
  FilterMenu,
  IncrementalList,
  ViewSwitch,
  buttonClass,
  readStoredView,
  storeView,
  useConfirm,
  type ViewMode,
} from '../ui';
import { backend } from '../core/backend/client';
import { usePageHeader } from '../core/frame/pageHeader';
import { usePermissions } from '../core/permissions/PermissionsProvider';
import { useIsManager } from '../core/session/acting';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { deleteClient, invalidateClientList, useClientsPage } from './api';
import { ClientCard, ClientCardPlaceholder } from './ClientCard';
import { ClientTable } from './ClientTable';
import { ClientFormDialog } from './ClientFormDialog';
import { CLIENT_SORTS, DEFAULT_CLIENT_SORT, clientsSubtitle, sortClients, type ClientSort } from './listing';
import { clientAggregates, emptyFigures, type ClientRow } from './records';

// The figures carry the charting library: a chunk of their own, loaded with the page.
const ClientKpis = lazy(() => import('./ClientFigures').then((m) => ({ default: m.ClientKpis })));
const ClientAnalytics = lazy(() => import('./ClientFigures').then((m) => ({ default: m.ClientAnalytics })));

export const CLIENTS_VIEW_KEY = 'vemra-view-clients';
const PAGE = 10;

type FormState = { mode: 'closed' } | { mode: 'new' } | { mode: 'edit'; client: ClientRow };

export function ClientsPage() {
  const { activeCompanyId } = useSession();
  const { can } = usePermissions();
  const isManager = useIsManager();
  const canSeeBudget = can('budget.view');
  const query = useClientsPage();
  const data = query.data;
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const { dialog: confirmDialog, ask } = useConfirm();

  const [view, setView] = useState<ViewMode>(() => readStoredView(CLIENTS_VIEW_KEY));
  const [sort, setSort] = useState<ClientSort>(DEFAULT_CLIENT_SORT);
  const [form, setForm] = useState<FormState>({ mode: 'closed' });

  const chooseView = (next: ViewMode) => {
    setView(next);
    storeView(CLIENTS_VIEW_KEY, next);
  };

  const actions = useMemo(
    () =>
      isManager ? (
        <button type="button" className={buttonClass.primary} onClick={() => setForm({ mode: 'new' })}>
          <Plus aria-hidden className="h-4 w-4" />
          Nuevo cliente
        </button>
      ) : undefined,
    [isManager],
  );
  usePageHeader({ title: 'Clientes', subtitle: data ? clientsSubtitle(data.clients.length) : undefined, actions });

  const figures = useMemo(
    () => (data ? clientAggregates(data.clients, data.projects, data.tasks) : new Map()),
    [data],
  );
  // Sorting by money is offered only to those who see it.
  const sortOptions = useMemo(
    () => CLIENT_SORTS.filter((o) => canSeeBudget || o.value !== 'presupuesto_desc').map((o) => ({ ...o })),
    [canSeeBudget],
  );
  const listed = useMemo(() => (data ? sortClients(data.clients, sort, figures) : []), [data, sort, figures]);

  const remove = async (client: ClientRow) => {
    if (!activeCompanyId || !(await ask(`¿Eliminar "${client.name}"?`))) return;
    const failed = await deleteClient(backend(), client.id);
    if (failed) toast(`No se pudo eliminar el cliente.${failed.message ? ` ${failed.message}` : ''}`, 'error');
    void invalidateClientList(queryClient, activeCompanyId);
  };

  let body;
  if (!data && query.isError) {
    body = (
      <EmptyState
        icon={<RefreshCw aria-hidden />}
        title="No se pudieron cargar los clientes."
        action={
          <button type="button" className={buttonClass.secondary} onClick={() => void query.refetch()}>
            Reintentar
          </button>
        }
      />
    );
  } else if (!data) {
    body = (
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3" data-testid="clients-loading">
        {Array.from({ length: 6 }, (_, i) => (
          <ClientCardPlaceholder key={i} />
        ))}
      </div>
    );
  } else if (data.clients.length === 0) {
    body = (
      <div className="rounded-2xl border border-line bg-panel">
        <EmptyState
          icon={<Users aria-hidden />}
          title="Aún no hay clientes"
          description="Registra tu primer cliente para asociarle proyectos y tareas."
          action={
            isManager && (
              <button type="button" className={buttonClass.primary} onClick={() => setForm({ mode: 'new' })}>
                <Plus aria-hidden className="h-4 w-4" />
                Crear cliente
              </button>
            )
          }
        />
      </div>
    );
  } else {
    const rowOf = (client: ClientRow) => ({ client, figures: figures.get(client.id) ?? emptyFigures() });
    body = (
      <>
        <Suspense fallback={<div aria-busy="true" className="h-28" />}>
          <ClientKpis data={data} canSeeBudget={canSeeBudget} />
          <ClientAnalytics data={data} figures={figures} canSeeBudget={canSeeBudget} />
        </Suspense>
        <div className="flex flex-wrap items-center gap-2" data-testid="client-controls">
          <FilterMenu label="Ordenar" value={sort} options={sortOptions} onChange={(v) => setSort(v as ClientSort)} />
          <div className="flex-1" />
          <ViewSwitch value={view} onChange={chooseView} />
        </div>
        <IncrementalList
          items={listed}
          pageSize={PAGE}
          render={(visible) =>
            view === 'table' ? (
              <ClientTable
                rows={visible.map(rowOf)}
                isManager={isManager}
                canSeeBudget={canSeeBudget}
                onEdit={(client) => setForm({ mode: 'edit', client })}
                onDelete={(client) => void remove(client)}
              />
            ) : (
              <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3" data-testid="client-cards">
                {visible.map((c) => (
                  <ClientCard
                    key={c.id}
                    {...rowOf(c)}
                    isManager={isManager}
                    canSeeBudget={canSeeBudget}
                    onEdit={() => setForm({ mode: 'edit', client: c })}
                    onDelete={() => void remove(c)}
                  />
                ))}
              </div>
            )
          }
        />
      </>
    );
  }

  return (
    <section className="flex flex-col gap-6" aria-label="Clientes">
      {body}
      {form.mode !== 'closed' && activeCompanyId && (
        <ClientFormDialog
          companyId={activeCompanyId}
          client={form.mode === 'edit' ? form.client : undefined}
          fallbackError="No se pudo guardar el cliente."
          onClose={() => setForm({ mode: 'closed' })}
        />
      )}
      {confirmDialog}
    </section>
  );
}
