import { useState } from 'react';
import { Activity } from 'lucide-react';
import clsx from 'clsx';
import { Area, AreaChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import {
  AvatarStack,
  axisProps,
  countAxisProps,
  gridProps,
  parseDateish,
  tooltipStyle,
  type Member,
} from '../../ui';
import { ChartEmpty, ChartPanel } from '../../ui/charts';
import { projectTypeOf } from '../records';
import type { DashboardTask } from './api';
import { shortDay } from './text';
import { CartesianGrid } from 'recharts';

const ROWS_SHOWN = 6;

export interface ProductionProps {
  weekly: number[];
  completed: DashboardTask[];
  clientName(id: string | null): string | undefined;
  project(id: string | null): { name: string; type: string } | undefined;
  assignees(task: DashboardTask): Member[];
}

export function Production({ weekly, completed, clientName, project, assignees }: ProductionProps) {
  const [view, setView] = useState<'chart' | 'table'>('chart');
  const [all, setAll] = useState(false);
  const points = weekly.map((v, i) => ({ week: `S${i + 1}`, v }));
  const rows = all ? completed : completed.slice(0, ROWS_SHOWN);
  const switcher = (
    <div className="inline-flex rounded-xl border border-line bg-panel p-0.5" role="group">
      {(
        [
          ['chart', 'Tendencia'],
          ['table', 'Completadas'],
        ] as const
      ).map(([value, label]) => (
        <button
          key={value}
          type="button"
          aria-pressed={view === value}
          onClick={() => setView(value)}
          className={clsx(
            'rounded-lg px-2.5 py-1 text-xs font-medium',
            view === value ? 'bg-brand/10 text-brand' : 'text-muted hover:text-ink',
          )}
        >
          {label}
        </button>
      ))}
    </div>
  );

  return (
    <ChartPanel
      icon={<Activity />}
      title="Producción del equipo"
      subtitle="Visualización de rendimiento y tareas"
      action={switcher}
    >
      {view === 'chart' ? (
        weekly.every((v) => v === 0) ? (
          <ChartEmpty message="Aún no se completan tareas" />
        ) : (
          <div className="h-56" data-testid="production-chart">
            <ResponsiveContainer width="100%" height="100%">
              <AreaChart data={points} margin={{ top: 8, right: 8, bottom: 0, left: -16 }}>
                <CartesianGrid {...gridProps} />
                <XAxis dataKey="week" {...axisProps} />
                <YAxis {...countAxisProps} />
                <Tooltip {...tooltipStyle} formatter={(v) => [v, 'Completadas']} />
                <Area
                  type="monotone"
                  dataKey="v"
                  stroke="#2563eb"
                  strokeWidth={2}
                  fill="#2563eb"
                  fillOpacity={0.15}
                />
              </AreaChart>
            </ResponsiveContainer>
          </div>
        )
      ) : (
        <div>
          <h4 className="mb-2 text-sm font-semibold text-ink">Completadas esta semana</h4>
          {completed.length === 0 ? (
            <p className="py-6 text-center text-sm text-muted">No hay tareas completadas esta semana.</p>
          ) : (
            <table className="w-full text-left text-sm" data-testid="completed-table">
              <thead className="text-xs text-muted">
                <tr>
                  <th className="py-1.5 font-medium">Fecha</th>
                  <th className="py-1.5 font-medium">Tarea</th>
                  <th className="py-1.5 font-medium">Cliente / Proyecto</th>
                  <th className="py-1.5 font-medium">Tipo</th>
                  <th className="py-1.5 font-medium">Equipo</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((t) => {
                  const p = project(t.project_id);
                  const type = p ? projectTypeOf(p.type) : null;
                  const at = parseDateish(t.completed_at);
                  return (
                    <tr key={t.id} className="border-t border-line">
                      <td className="py-1.5 text-muted">{at ? shortDay(at) : '-'}</td>
                      <td className="py-1.5 text-ink">{t.title}</td>
                      <td className="py-1.5 text-muted">
                        {clientName(t.client_id) ?? '-'}
                        {p && ` · ${p.name}`}
                      </td>
                      <td className="py-1.5">
                        {type ? (
                          <span
                            className="rounded-md px-1.5 py-px text-xs font-medium"
                            style={{ color: type.color, backgroundColor: type.bg }}
                          >
                            {type.label}
                          </span>
                        ) : (
                          '-'
                        )}
                      </td>
                      <td className="py-1.5">
                        <AvatarStack members={assignees(t)} max={2} size={22} />
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
          {completed.length > ROWS_SHOWN && (
            <button
              type="button"
              onClick={() => setAll(!all)}
              className="mt-2 text-xs font-medium text-brand"
            >
              {all ? 'Ocultar lista' : `Ver ${completed.length - ROWS_SHOWN} más`}
            </button>
          )}
        </div>
      )}
    </ChartPanel>
  );
}
