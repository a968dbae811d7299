import { Link } from 'react-router-dom';
import { AlertTriangle, CalendarClock, Mail, PieChart as PieIcon, Plus } from 'lucide-react';
import { Cell, Pie, PieChart, ResponsiveContainer, Tooltip } from 'recharts';
import { parseDateish, tooltipStyle } from '../../ui';
import { ChartEmpty, ChartPanel } from '../../ui/charts';
import type { DashboardClient } from './api';
import type { DashboardFigures, Renewal } from './derive';
import { dayAndMonth } from './text';

const panel = 'rounded-2xl border border-line bg-panel p-4';
const iconButton = 'rounded-lg p-1 text-muted hover:bg-surface hover:text-ink';

export function AttentionPanel({ figures }: { figures: DashboardFigures }) {
  const rows: [string, number, string | undefined][] = [
    ['Atrasadas', figures.overdue.length, figures.overdue.length > 0 ? 'var(--color-danger)' : undefined],
    ['Sin asignar', figures.unassigned, figures.unassigned > 0 ? '#f59e0b' : undefined],
    ['Próximos 7 días', figures.nextSevenDays, undefined],
    ['Pendientes', figures.pending, undefined],
  ];
  return (
    <section className={panel} aria-label="Atención requerida">
      <h3 className="mb-2 flex items-center gap-2 text-sm font-semibold text-ink">
        <AlertTriangle aria-hidden className="h-4 w-4 text-muted" />
        Atención requerida
      </h3>
      <dl className="space-y-1.5">
        {rows.map(([label, value, color]) => (
          <div key={label} className="flex items-center justify-between text-sm">
            <dt className="text-muted">{label}</dt>
            <dd
              className="font-semibold text-ink"
              style={color ? { color } : undefined}
              data-testid={`attention-${label}`}
            >
              {value}
            </dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

export const reminderText = (r: Renewal) =>
  `/tarea Llamar a ${r.client.name} sobre renovación #${r.client.name} el ${dayAndMonth(parseDateish(r.day)!)}`;

export function RenewalsPanel({
  renewals,
  onMail,
  onCommand,
}: {
  renewals: Renewal[];
  onMail(client: DashboardClient): void;
  onCommand(text: string): void;
}) {
  if (renewals.length === 0) return null;
  return (
    <section className={panel} aria-label="Renovaciones">
      <h3 className="flex items-center gap-2 text-sm font-semibold text-ink">
        <CalendarClock aria-hidden className="h-4 w-4 text-muted" />
        Renovaciones
      </h3>
      <p className="mb-2 text-xs text-muted">Vencen en los próximos 30 días.</p>
      <ul className="space-y-1">
        {renewals.map((r) => (
          <li key={r.client.id} data-testid="renewal" className="flex items-center gap-2 text-sm">
            <div className="min-w-0 flex-1">
              <Link
                to={`/clientes/${r.client.id}`}
                className="block truncate font-medium text-ink hover:underline"
              >
                {r.client.name}
              </Link>
              <span className="text-xs text-muted">{`${r.kind} · ${r.days === 0 ? 'hoy' : `en ${r.days} d`}`}</span>
            </div>
            {r.client.contact_email && (
              <button
                type="button"
                aria-label="Enviar correo"
                title="Enviar correo"
                className={iconButton}
                onClick={() => onMail(r.client)}
              >
                <Mail aria-hidden className="h-4 w-4" />
              </button>
            )}
            <button
              type="button"
              aria-label="Crear recordatorio"
              title="Crear recordatorio"
              className={iconButton}
              onClick={() => onCommand(reminderText(r))}
            >
              <Plus aria-hidden className="h-4 w-4" />
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function ProjectStatusPanel({
  figures,
  projectCount,
  onCommand,
}: {
  figures: DashboardFigures;
  projectCount: number;
  onCommand(text: string): void;
}) {
  const slices = figures.projectStatuses.map((s) => ({
    name: s.status.label,
    value: s.count,
    color: s.status.dot,
  }));
  return (
    <ChartPanel icon={<PieIcon />} title="Estado de proyectos" subtitle={`${projectCount} en total`}>
      {projectCount === 0 ? (
        <ChartEmpty />
      ) : (
        <div className="flex items-center gap-4">
          <div className="relative h-32 w-32 shrink-0">
            <ResponsiveContainer width="100%" height="100%">
              <PieChart>
                <Pie
                  data={slices}
                  dataKey="value"
                  nameKey="name"
                  innerRadius="68%"
                  outerRadius="100%"
                  stroke="none"
                >
                  {slices.map((s) => (
                    <Cell key={s.name} fill={s.color} />
                  ))}
                </Pie>
                <Tooltip {...tooltipStyle} />
              </PieChart>
            </ResponsiveContainer>
            <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
              <span className="text-xl font-semibold text-ink" data-testid="project-total">
                {projectCount}
              </span>
              <span className="text-[11px] text-muted">proyectos</span>
            </div>
          </div>
          <ul className="flex-1 space-y-1 text-sm" data-testid="status-legend">
            {slices.map((s) => (
              <li key={s.name} className="flex items-center gap-2">
                <span aria-hidden className="h-2 w-2 rounded-full" style={{ backgroundColor: s.color }} />
                <span className="flex-1 text-muted">{s.name}</span>
                <span className="font-semibold text-ink">{s.value}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
      {figures.newClients.length > 0 && (
        <div className="mt-4 border-t border-line pt-3">
          <h4 className="text-sm font-semibold text-ink">Nuevos por activar</h4>
          <p className="mb-2 text-xs text-muted">Aún sin proyectos ni tareas.</p>
          <ul className="space-y-1">
            {figures.newClients.map((c) => (
              <li key={c.id} data-testid="new-client" className="flex items-center gap-2 text-sm">
                <span
                  aria-hidden
                  className="flex h-6 w-6 items-center justify-center rounded-lg bg-surface text-xs font-semibold text-muted"
                >
                  {c.name.trim().charAt(0).toUpperCase()}
                </span>
                <Link to={`/clientes/${c.id}`} className="min-w-0 flex-1 truncate text-ink hover:underline">
                  {c.name}
                </Link>
                <button
                  type="button"
                  onClick={() => onCommand(`/proyecto  para ${c.name}`)}
                  className="rounded-lg border border-line px-2 py-0.5 text-xs font-medium text-ink hover:bg-surface"
                >
                  Proyecto
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </ChartPanel>
  );
}
