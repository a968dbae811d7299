import { lazy, Suspense, useMemo, useState, type ReactNode } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import {
  ArrowLeft,
  CalendarClock,
  CircleCheck,
  DollarSign,
  FolderKanban,
  Pencil,
  Plus,
  RefreshCw,
  Trophy,
  UserX,
} from 'lucide-react';
import { EmptyState, buttonClass } from '../ui';
import { useBreadcrumbLabel, useFrame, usePageHeader } from '../core/frame/pageHeader';
import { usePermissions } from '../core/permissions/PermissionsProvider';
import { useIsManager } from '../core/session/acting';
import { useSession } from '../core/session/SessionProvider';
import { projectStatusOf, projectTypeOf } from '../production';
import { useClientDetail } from './api';
import { ClientFormDialog } from './ClientFormDialog';
import { ContactLink, mailHref, telHref } from './ContactLink';
import { completionPercent, dayMonth, hasSocialProject, shortDate, upcomingDeliveries } from './detail';
import { budgetValue, isActiveForClient, moneyLong } from './records';
import { VaultCard } from './vault';

const ClientAnalysis = lazy(() => import('./ClientAnalysis').then((m) => ({ default: m.ClientAnalysis })));

function FigureCard({
  icon,
  label,
  value,
  below,
  color,
  featured,
}: {
  icon: ReactNode;
  label: string;
  value: ReactNode;
  below?: string;
  color: string;
  featured?: boolean;
}) {
  return (
    <div
      className={`flex items-start gap-3 rounded-2xl border bg-panel p-4 ${featured ? 'border-2' : 'border-line'}`}
      style={featured ? { borderColor: color } : undefined}
      data-testid="client-figure"
    >
      <span
        aria-hidden
        className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl [&>svg]:h-4 [&>svg]:w-4"
        style={{ backgroundColor: `${color}1a`, color }}
      >
        {icon}
      </span>
      <div className="min-w-0">
        <p className="text-xs text-muted">{label}</p>
        <p className="text-xl font-semibold text-ink">{value}</p>
        {below && <p className="text-xs text-muted">{below}</p>}
      </div>
    </div>
  );
}

function Panel({ title, children, testId }: { title: string; children: ReactNode; testId?: string }) {
  return (
    <section className="rounded-2xl border border-line bg-panel p-5" aria-label={title} data-testid={testId}>
      <h2 className="mb-3 text-sm font-semibold text-ink">{title}</h2>
      {children}
    </section>
  );
}

export function ClientPage() {
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const { activeCompanyId } = useSession();
  const { can } = usePermissions();
  const isManager = useIsManager();
  const canSeeBudget = can('budget.view');
  const keepsVault = isManager && can('social.accounts.manage');
  const { toast, openCommandBar } = useFrame();
  const query = useClientDetail(id);
  const data = query.data;
  const client = data?.client ?? null;
  const [editing, setEditing] = useState(false);

  const actions = useMemo(
    () =>
      isManager && client ? (
        <button type="button" className={buttonClass.secondary} onClick={() => setEditing(true)}>
          <Pencil aria-hidden className="h-4 w-4" />
          Editar
        </button>
      ) : undefined,
    [isManager, client],
  );
  usePageHeader({
    title: client?.name ?? 'Cliente',
    subtitle: client?.contact_email ?? client?.contact_phone ?? undefined,
    actions,
  });
  useBreadcrumbLabel(client?.name);

  const deliveries = useMemo(() => upcomingDeliveries(data?.tasks ?? []), [data]);

  if (!data && query.isError) {
    return (
      <EmptyState
        icon={<RefreshCw aria-hidden />}
        title="No se pudo cargar el cliente."
        action={
          <button type="button" className={buttonClass.secondary} onClick={() => void query.refetch()}>
            Reintentar
          </button>
        }
      />
    );
  }
  if (!data) {
    return (
      <div data-testid="client-loading" aria-busy="true" className="flex animate-pulse flex-col gap-4">
        <div className="h-5 w-1/3 rounded bg-skeleton" />
        <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
          {Array.from({ length: 4 }, (_, i) => (
            <div key={i} className="h-24 rounded-2xl bg-skeleton" />
          ))}
        </div>
        <div className="h-64 rounded-2xl bg-skeleton" />
      </div>
    );
  }
  if (!client) {
    return (
      <div className="flex flex-col gap-4" data-testid="client-not-found">
        <Link to="/clientes" className="flex items-center gap-1 text-sm text-brand hover:underline">
          <ArrowLeft aria-hidden className="h-4 w-4" />
          Clientes
        </Link>
        <EmptyState
          icon={<UserX aria-hidden />}
          title="Cliente no encontrado"
          description="Puede que haya sido eliminado o que el enlace no sea válido."
        />
      </div>
    );
  }

  const { projects, tasks } = data;
  const active = projects.filter(isActiveForClient).length;
  const budget = projects.reduce((sum, p) => sum + budgetValue(p.budget), 0);
  const done = tasks.filter((t) => t.completed).length;
  const social = hasSocialProject(projects);

  return (
    <section className="flex flex-col gap-6" aria-label={client.name}>
      <p className="flex flex-wrap items-center gap-x-4 gap-y-1 text-sm text-muted" data-testid="client-contact">
        {client.contact_email && <ContactLink href={mailHref(client.contact_email)}>{client.contact_email}</ContactLink>}
        {client.contact_phone && <ContactLink href={telHref(client.contact_phone)}>{client.contact_phone}</ContactLink>}
        <span>Cliente desde {shortDate(client.created_at)}</span>
      </p>

      <div className={`grid gap-4 ${canSeeBudget ? 'grid-cols-2 lg:grid-cols-4' : 'grid-cols-3'}`}>
        <FigureCard
          icon={<FolderKanban />}
          label="Proyectos"
          value={projects.length}
          below={`${active} activos`}
          color="#2563eb"
        />
        {canSeeBudget && (
          <FigureCard icon={<DollarSign />} label="Ingresos contratados" value={moneyLong(budget)} color="#16a34a" featured />
        )}
        <FigureCard
          icon={<CircleCheck />}
          label="Tareas completadas"
          value={`${done}/${tasks.length}`}
          below={`${completionPercent(done, tasks.length)}% del trabajo`}
          color="#7c3aed"
        />
        <FigureCard
          icon={<Trophy />}
          label="Proyectos completados"
          value={projects.filter((p) => p.status === 'completado').length}
          color="#ca8a04"
        />
      </div>

      <Suspense fallback={<div aria-busy="true" className="h-16" />}>
        <ClientAnalysis projects={projects} tasks={tasks} />
      </Suspense>

      <div className="grid gap-6 lg:grid-cols-3">
        <div className="flex flex-col gap-6 lg:col-span-2">
          <Panel title="Proyectos" testId="client-projects">
            {projects.length === 0 ? (
              <EmptyState
                compact
                icon={<FolderKanban aria-hidden />}
                title="Sin proyectos"
                description="Este cliente aún no tiene proyectos asociados."
                action={
                  isManager && (
                    <button type="button" className={buttonClass.primary} onClick={() => openCommandBar('/proyecto ')}>
                      <Plus aria-hidden className="h-4 w-4" />
                      Crear proyecto
                    </button>
                  )
                }
              />
            ) : (
              <ul className="flex flex-col divide-y divide-line">
                {projects.map((p) => {
                  const type = projectTypeOf(p.type);
                  const status = projectStatusOf(p.status);
                  const amount = budgetValue(p.budget);
                  return (
                    <li key={p.id}>
                      <button
                        type="button"
                        onClick={() => navigate(`/proyectos/${p.id}`)}
                        className="flex w-full items-center gap-3 py-2.5 text-left hover:bg-surface"
                      >
                        <span
                          aria-hidden
                          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-sm font-semibold"
                          style={{ backgroundColor: type.bg, color: type.color }}
                        >
                          {p.name.trim().charAt(0).toUpperCase()}
                        </span>
                        <span className="min-w-0 flex-1">
                          <span className="block truncate text-sm font-medium text-ink">{p.name}</span>
                          <span className="mt-0.5 flex flex-wrap items-center gap-2 text-xs">
                            <span className="rounded-full px-2 py-0.5" style={{ backgroundColor: type.bg, color: '#334155' }}>
                              {type.label}
                            </span>
                            <span className="flex items-center gap-1 text-ink">
                              <span className="h-1.5 w-1.5 rounded-full" style={{ backgroundColor: status.dot }} />
                              {status.label}
                            </span>
                            {p.due_date && <span className="text-muted">{shortDate(p.due_date)}</span>}
                          </span>
                        </span>
                        {canSeeBudget && amount > 0 && (
                          <span className="text-sm font-medium text-ink">{moneyLong(amount)}</span>
                        )}
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </Panel>
          {social && keepsVault && activeCompanyId && <VaultCard key={client.id} companyId={activeCompanyId} clientId={client.id} />}
          {client.notes && (
            <Panel title="Notas" testId="client-notes">
              <p className="whitespace-pre-line text-sm text-ink">{client.notes}</p>
            </Panel>
          )}
        </div>
        <Panel title="Próximas entregas" testId="client-deliveries">
          {deliveries.length === 0 ? (
            <EmptyState
              compact
              icon={<CalendarClock aria-hidden />}
              title="Nada programado"
              description={
                <>
                  Sin tareas pendientes con fecha.{' '}
                  <button type="button" className="font-medium text-brand hover:underline" onClick={() => openCommandBar('/tarea ')}>
                    Crear tarea
                  </button>
                </>
              }
            />
          ) : (
            <ul className="flex flex-col gap-2">
              {deliveries.map(({ task, due, late }) => (
                <li key={task.id} className="flex items-center gap-2 text-sm" data-late={late || undefined}>
                  <CalendarClock aria-hidden className="h-4 w-4 shrink-0" style={{ color: late ? '#dc2626' : '#8a837c' }} />
                  <span className="min-w-0 flex-1 truncate text-ink">{task.title}</span>
                  <span className={`text-xs font-medium ${late ? 'text-red-600 dark:text-red-400' : 'text-muted'}`}>
                    {dayMonth(due)}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </Panel>
      </div>

      {editing && activeCompanyId && (
        <ClientFormDialog
          companyId={activeCompanyId}
          client={client}
          fallbackError="Error al guardar"
          onFailed={(message) => toast(message, 'error')}
          onSaved={() => toast('Cliente actualizado', 'success')}
          onClose={() => setEditing(false)}
        />
      )}
    </section>
  );
}
