import { memo, useMemo } from 'react';
import { PieChart as PieIcon, TrendingUp } from 'lucide-react';
import { Cell, Pie, PieChart, ResponsiveContainer, Tooltip } from 'recharts';
import { ChartEmpty, ChartPanel, WeeklyArea } from '../ui/charts';
import { CollapsibleSection, tooltipStyle, weeklyCountSeries } from '../ui';
import { PROJECT_STATUSES, projectStatusOf } from '../production';
import type { DetailProject, DetailTask } from './api';

const HEIGHT = 'h-56';

/** Projects per status, in the status table's order; a status outside it counts as the first. */
export function statusSlices(projects: readonly Pick<DetailProject, 'status'>[]) {
  return PROJECT_STATUSES.map((s) => ({
    key: s.value,
    label: s.label,
    color: s.dot,
    value: projects.filter((p) => projectStatusOf(p.status).value === s.value).length,
  })).filter((s) => s.value > 0);
}

export const ClientAnalysis = memo(function ClientAnalysis({
  projects,
  tasks,
}: {
  projects: DetailProject[];
  tasks: DetailTask[];
}) {
  const slices = useMemo(() => statusSlices(projects), [projects]);
  const weeks = useMemo(
    () =>
      weeklyCountSeries(tasks.filter((t) => t.completed).map((t) => t.completed_at)).map((value, i) => ({
        week: `S${i + 1}`,
        value,
      })),
    [tasks],
  );
  return (
    <CollapsibleSection
      title="Análisis de la cuenta"
      subtitle="Estado de proyectos y avance"
      storageName="cliente-detalle"
    >
      <div className="grid gap-4 lg:grid-cols-2" data-testid="client-account-analysis">
        <ChartPanel icon={<PieIcon />} title="Estado de proyectos" subtitle={`${projects.length} en total`}>
          {slices.length === 0 ? (
            <ChartEmpty message="Sin proyectos" />
          ) : (
            <div className="flex items-center gap-4">
              <div className={`relative ${HEIGHT} flex-1`}>
                <ResponsiveContainer width="100%" height="100%">
                  <PieChart>
                    <Pie
                      data={slices}
                      dataKey="value"
                      nameKey="label"
                      innerRadius="62%"
                      outerRadius="88%"
                      paddingAngle={2}
                      stroke="none"
                      isAnimationActive={false}
                    >
                      {slices.map((s) => (
                        <Cell key={s.key} fill={s.color} />
                      ))}
                    </Pie>
                    <Tooltip {...tooltipStyle} />
                  </PieChart>
                </ResponsiveContainer>
                <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
                  <span className="text-2xl font-semibold text-ink">{projects.length}</span>
                  <span className="text-xs text-muted">proyectos</span>
                </div>
              </div>
              <ul className="flex flex-col gap-2 text-xs">
                {slices.map((s) => (
                  <li key={s.key} className="flex items-center gap-2">
                    <span className="h-2.5 w-2.5 rounded-full" style={{ backgroundColor: s.color }} />
                    <span className="text-ink">{s.label}</span>
                    <span className="font-semibold text-ink">{s.value}</span>
                  </li>
                ))}
              </ul>
            </div>
          )}
        </ChartPanel>
        <ChartPanel
          icon={<TrendingUp />}
          title="Avance de la cuenta"
          subtitle="Tareas completadas por semana (8 sem.)"
        >
          {weeks.every((w) => w.value === 0) ? (
            <ChartEmpty message="Aún no se completan tareas" />
          ) : (
            <WeeklyArea weeks={weeks} color="#16a34a" id="client-progress" className={HEIGHT} />
          )}
        </ChartPanel>
      </div>
    </CollapsibleSection>
  );
});
