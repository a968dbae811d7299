import { useCallback, useEffect, useMemo, useState } from 'react';
import { CheckCircle2, Clock, Gauge, Wallet } from 'lucide-react';
import { inHost } from '../../core/hostEnv';
import { openInBrowser } from '../../core/hostServices';
import { useFrame, usePageHeader } from '../../core/frame';
import { usePermissions } from '../../core/permissions/PermissionsProvider';
import { useSession } from '../../core/session/SessionProvider';
import { toDay, type Member } from '../../ui';
import { KpiCard } from '../../ui/charts';
import { Agenda } from './Agenda';
import { useDashboard, useToggleCompletion, type DashboardClient, type DashboardTask } from './api';
import { deriveDashboard } from './derive';
import { TaskEditorById } from '../taskEditor';
import { Production } from './Production';
import { AttentionPanel, ProjectStatusPanel, RenewalsPanel } from './SidePanels';
import { greeting, longDay } from './text';
import { TaskRow } from './TaskRow';

/** The current instant, moved on at every local midnight. */
function useNowByDay(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
    const timer = setTimeout(() => setNow(new Date()), next.getTime() - Date.now() + 50);
    return () => clearTimeout(timer);
  }, [now]);
  return now;
}

const money = (amount: number) => `$${Math.round(amount / 1000)}k`;

export function DashboardPage() {
  const now = useNowByDay();
  const today = toDay(now);
  const { profileName } = useSession();
  const { can, companyName } = usePermissions();
  const { openCommandBar } = useFrame();
  const query = useDashboard();
  const toggle = useToggleCompletion();
  const data = query.data;
  const [selected, setSelected] = useState(today);
  const [shownToday, setShownToday] = useState(today);
  const [openTask, setOpenTask] = useState<string | null>(null);
  // At midnight "today" moves on, and so does a selection that was on the old today.
  if (shownToday !== today) {
    setShownToday(today);
    if (selected === shownToday) setSelected(today);
  }

  const figures = useMemo(
    () =>
      deriveDashboard(
        data ?? {
          tasks: [],
          clients: [],
          projects: [],
          members: [],
          assigneesByTask: {},
          labelDefs: [],
          subtasks: {},
        },
        now,
      ),
    [data, now],
  );
  const lookups = useMemo(() => {
    const members = new Map((data?.members ?? []).map((m) => [m.id, m]));
    return {
      members,
      clients: new Map((data?.clients ?? []).map((c) => [c.id, c.name])),
      projects: new Map((data?.projects ?? []).map((p) => [p.id, p])),
      labels: new Map((data?.labelDefs ?? []).map((l) => [l.name, l.color])),
    };
  }, [data]);
  const assignees = useCallback(
    (task: DashboardTask): Member[] => {
      const ids = data?.assigneesByTask[task.id] ?? (task.assignee_id ? [task.assignee_id] : []);
      return ids.map((id) => lookups.members.get(id)).filter((m): m is NonNullable<typeof m> => !!m);
    },
    [data, lookups],
  );
  const editorProjects = useMemo(
    () =>
      (data?.projects ?? []).map((p) => ({
        id: p.id,
        name: p.name,
        clientId: p.client_id,
        clientName: (p.client_id && lookups.clients.get(p.client_id)) || null,
      })),
    [data, lookups],
  );

  usePageHeader({
    title: greeting(now, profileName),
    subtitle: `Esto es lo que pasa en ${companyName || 'tu equipo'}, ${longDay(now)}.`,
  });

  const mail = (client: DashboardClient) => {
    const url = `mailto:${client.contact_email}?subject=${encodeURIComponent(`Renovación · ${client.name}`)}`;
    if (inHost()) void openInBrowser(url).catch((e) => console.error('No se pudo abrir el correo:', e));
    else window.location.href = url;
  };

  const renderRow = (task: DashboardTask) => (
    <TaskRow
      key={task.id}
      task={task}
      today={today}
      projectName={task.project_id ? lookups.projects.get(task.project_id)?.name : undefined}
      clientName={task.client_id ? lookups.clients.get(task.client_id) : undefined}
      labelColors={lookups.labels}
      subtasks={data?.subtasks[task.id]}
      assignees={assignees(task)}
      onToggle={(t) => void toggle(t.id, !t.completed)}
      onOpen={(t) => setOpenTask(t.id)}
    />
  );

  const showBudget = can('budget.view');
  return (
    <div className="space-y-6" data-testid="dashboard">
      <div className={showBudget ? 'grid gap-4 sm:grid-cols-2 xl:grid-cols-4' : 'grid gap-4 sm:grid-cols-3'}>
        <KpiCard
          icon={<CheckCircle2 />}
          label="Completadas (7d)"
          value={figures.completedThisWeek.length}
          color="#16a34a"
          series={figures.weekly}
          change={figures.completedThisWeek.length - figures.completedWeekBefore}
          index={0}
        />
        <KpiCard
          icon={<Gauge />}
          label="Tasa completitud"
          value={`${figures.completionRate}%`}
          color={figures.completionRate >= 70 ? '#16a34a' : '#64748b'}
          index={1}
        />
        <KpiCard
          icon={<Clock />}
          label="Entregas a tiempo"
          value={`${figures.onTimeRate ?? 0}%`}
          color={figures.onTimeRate !== null && figures.onTimeRate >= 80 ? '#16a34a' : '#64748b'}
          index={2}
        />
        {showBudget && (
          <KpiCard
            icon={<Wallet />}
            label="Presup. en riesgo"
            value={money(figures.budgetAtRisk)}
            color={figures.budgetAtRisk > 0 ? '#ef4444' : '#16a34a'}
            index={3}
          />
        )}
      </div>

      <div className="grid gap-6 lg:grid-cols-3">
        <div className="lg:col-span-2">
          <Agenda
            today={today}
            selected={selected}
            onSelect={setSelected}
            loading={query.isPending}
            overdue={figures.overdue}
            dueByDay={figures.dueByDay}
            renderRow={renderRow}
            onCreateTask={() => openCommandBar('/tarea ')}
          />
        </div>
        <div className="space-y-6">
          <AttentionPanel figures={figures} />
          <RenewalsPanel renewals={figures.renewals} onMail={mail} onCommand={(t) => openCommandBar(t)} />
          <ProjectStatusPanel
            figures={figures}
            projectCount={data?.projects.length ?? 0}
            onCommand={(t) => openCommandBar(t)}
          />
        </div>
      </div>

      <Production
        weekly={figures.weekly}
        completed={figures.completedThisWeek}
        clientName={(id) => (id ? lookups.clients.get(id) : undefined)}
        project={(id) => (id ? lookups.projects.get(id) : undefined)}
        assignees={assignees}
      />

      {openTask && (
        <TaskEditorById
          taskId={openTask}
          onClose={() => setOpenTask(null)}
          members={data?.members}
          projects={editorProjects}
        />
      )}
    </div>
  );
}
