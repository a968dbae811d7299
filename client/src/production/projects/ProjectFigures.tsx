import { memo, useDeferredValue, useMemo } from 'react';
import {
  Activity,
  CircleCheck,
  DollarSign,
  FolderKanban,
  PieChart as PieIcon,
  TrendingUp,
  BarChart3,
  Wallet,
} from 'lucide-react';
import {
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  LabelList,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
import { ChartEmpty, ChartPanel, KpiCard, WeeklyArea } from '../../ui/charts';
import { CollapsibleSection, axisProps, countAxisProps, gridProps, tooltipStyle } from '../../ui';
import { formatMoney } from '../records';
import type { ProjectsPageData } from './api';
import {
  budgetByClient,
  projectFigures,
  statusSlices,
  thousands,
  typeBars,
  weeklyCompleted,
} from './figures';

interface FiguresProps {
  data: ProjectsPageData;
  canSeeBudget: boolean;
}

// Both depend only on the query's data, so filtering and sorting the list leave the charts be.
export const ProjectKpis = memo(function ProjectKpis({ data, canSeeBudget }: FiguresProps) {
  const f = projectFigures(data.projects);
  return (
    <div className={`grid gap-4 ${canSeeBudget ? 'grid-cols-2 lg:grid-cols-4' : 'grid-cols-3'}`}>
      <KpiCard
        icon={<FolderKanban />}
        label="Total"
        value={f.total}
        series={f.totalSeries}
        color="#2563eb"
        index={0}
      />
      <KpiCard
        icon={<Activity />}
        label="Activos"
        value={f.active}
        series={f.activeSeries}
        color="#ca8a04"
        index={1}
        featured
      />
      <KpiCard
        icon={<CircleCheck />}
        label="Completados"
        value={f.completed}
        series={f.completedSeries}
        color="#16a34a"
        index={2}
      />
      {canSeeBudget && (
        <KpiCard
          icon={<DollarSign />}
          label="Presupuesto"
          value={formatMoney(f.budget)}
          series={f.budgetSeries}
          color="#7c3aed"
          index={3}
          format={formatMoney}
        />
      )}
    </div>
  );
});

const CHART_HEIGHT = 'h-56';

const ChartSpace = () => <div aria-hidden className={CHART_HEIGHT} />;

export const ProjectAnalytics = memo(function ProjectAnalytics({ data, canSeeBudget }: FiguresProps) {
  // The charts take far longer to draw than the project list below them: the panels show at
  // once, their charts (and the figures behind them) follow in a second render that does not
  // hold the list back.
  const drawCharts = useDeferredValue(true, false);
  const total = data.projects.length;
  const { slices, weeks, types, budgets } = useMemo(
    () =>
      drawCharts
        ? {
            slices: statusSlices(data.projects),
            weeks: weeklyCompleted(data.tasks),
            types: typeBars(data.projects),
            budgets: canSeeBudget ? budgetByClient(data.projects, data.clients) : [],
          }
        : { slices: [], weeks: [], types: [], budgets: [] },
    [drawCharts, data, canSeeBudget],
  );

  return (
    <CollapsibleSection
      title="Análisis de proyectos"
      subtitle="Estado, producción, tipos y presupuesto"
      storageName="proyectos"
    >
      <div className="grid gap-4 lg:grid-cols-2" data-testid="project-analytics">
        <ChartPanel icon={<PieIcon />} title="Estado de proyectos" subtitle={`${total} en total`}>
          {!drawCharts ? (
            <ChartSpace />
          ) : slices.length === 0 ? (
            <ChartEmpty />
          ) : (
            <div className="flex items-center gap-4">
              <div className={`relative ${CHART_HEIGHT} flex-1`}>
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
                  <span className="text-2xl font-semibold text-ink">{total}</span>
                  <span className="text-xs text-muted">proyectos</span>
                </div>
              </div>
              <ul className="flex flex-col gap-2 text-xs" data-testid="status-legend">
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
          title="Producción del equipo"
          subtitle="Tareas completadas por semana (8 sem.)"
        >
          {!drawCharts ? (
            <ChartSpace />
          ) : weeks.every((w) => w.value === 0) ? (
            <ChartEmpty message="Aún no se completan tareas" />
          ) : (
            <WeeklyArea weeks={weeks} color="#2563eb" id="projects-production" className={CHART_HEIGHT} />
          )}
        </ChartPanel>

        <ChartPanel icon={<BarChart3 />} title="Proyectos por tipo" subtitle="Distribución del portafolio">
          {!drawCharts ? (
            <ChartSpace />
          ) : types.length === 0 ? (
            <ChartEmpty />
          ) : (
            <div className={CHART_HEIGHT}>
              <ResponsiveContainer width="100%" height="100%">
                <BarChart data={types} margin={{ top: 8, right: 8, bottom: 0, left: -16 }}>
                  <CartesianGrid {...gridProps} />
                  <XAxis dataKey="label" {...axisProps} />
                  <YAxis {...countAxisProps} />
                  <Tooltip {...tooltipStyle} cursor={{ fill: 'rgba(138,131,124,.08)' }} />
                  <Bar dataKey="value" name="Proyectos" radius={[6, 6, 0, 0]} isAnimationActive={false}>
                    {types.map((t) => (
                      <Cell key={t.key} fill={t.color} />
                    ))}
                  </Bar>
                </BarChart>
              </ResponsiveContainer>
            </div>
          )}
        </ChartPanel>

        {canSeeBudget && (
          <ChartPanel icon={<Wallet />} title="Presupuesto por cliente" subtitle="Top 6 por inversión">
            {!drawCharts ? (
              <ChartSpace />
            ) : budgets.length === 0 ? (
              <ChartEmpty message="Sin presupuestos cargados" />
            ) : (
              <div className={CHART_HEIGHT}>
                <ResponsiveContainer width="100%" height="100%">
                  <BarChart
                    data={budgets}
                    layout="vertical"
                    margin={{ top: 4, right: 40, bottom: 0, left: 8 }}
                  >
                    <CartesianGrid {...gridProps} horizontal={false} vertical />
                    <XAxis type="number" {...axisProps} tickFormatter={(v: number) => thousands(v)} />
                    <YAxis type="category" dataKey="name" width={110} {...axisProps} />
                    <Tooltip
                      {...tooltipStyle}
                      cursor={{ fill: 'rgba(138,131,124,.08)' }}
                      formatter={(v) => [formatMoney(Number(v)), 'Presupuesto']}
                    />
                    <Bar dataKey="value" fill="#7c3aed" radius={[0, 6, 6, 0]} isAnimationActive={false}>
                      <LabelList
                        dataKey="value"
                        position="right"
                        formatter={(v: unknown) => thousands(Number(v))}
                        style={{ fill: '#8a837c', fontSize: 11 }}
                      />
                    </Bar>
                  </BarChart>
                </ResponsiveContainer>
              </div>
            )}
          </ChartPanel>
        )}
      </div>
    </CollapsibleSection>
  );
});
