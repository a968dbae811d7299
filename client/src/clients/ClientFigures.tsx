import { memo, useDeferredValue, useMemo } from 'react';
import { Activity, BarChart3, CircleCheck, DollarSign, Users, Wallet } from 'lucide-react';
import { Bar, BarChart, CartesianGrid, Cell, LabelList, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { ChartEmpty, ChartPanel, KpiCard } from '../ui/charts';
import { CollapsibleSection, axisProps, countAxisProps, gridProps, tooltipStyle } from '../ui';
import type { ClientsPageData } from './api';
import { clientsKpis, ranking } from './listing';
import { moneyLong, moneyShort, type ClientFigures } from './records';

interface FiguresProps {
  data: ClientsPageData;
  figures: ReadonlyMap<string, ClientFigures>;
  canSeeBudget: boolean;
}

export const ClientKpis = memo(function ClientKpis({ data, canSeeBudget }: Omit<FiguresProps, 'figures'>) {
  const k = useMemo(() => clientsKpis(data.clients, data.projects, data.tasks), [data]);
  return (
    <div className={`grid gap-4 ${canSeeBudget ? 'grid-cols-2 lg:grid-cols-4' : 'grid-cols-3'}`}>
      <KpiCard icon={<Users />} label="Clientes" value={k.clients} series={k.clientsSeries} color="#2563eb" index={0} />
      <KpiCard
        icon={<Activity />}
        label="Proyectos activos"
        value={k.active}
        series={k.activeSeries}
        color="#ca8a04"
        index={1}
      />
      {canSeeBudget && (
        <KpiCard
          icon={<DollarSign />}
          label="Ingresos contratados"
          value={moneyLong(k.revenue)}
          series={k.revenueSeries}
          color="#16a34a"
          index={2}
          format={moneyLong}
          featured
        />
      )}
      <KpiCard
        icon={<CircleCheck />}
        label="Tareas completadas"
        value={k.completed}
        series={k.completedSeries}
        color="#7c3aed"
        index={3}
      />
    </div>
  );
});

const VOLUME_COLOURS = ['#2563eb', '#7c3aed', '#06b6d4', '#16a34a', '#f59e0b', '#db2777', '#0ea5e9'];
const CHART_HEIGHT = 'h-56';

export const ClientAnalytics = memo(function ClientAnalytics({ data, figures, canSeeBudget }: FiguresProps) {
  const drawCharts = useDeferredValue(true, false);
  const revenue = useMemo(
    () => (canSeeBudget ? ranking(data.clients, figures, (f) => f.budget) : []),
    [data, figures, canSeeBudget],
  );
  const volume = useMemo(() => ranking(data.clients, figures, (f) => f.projects), [data, figures]);
  if (revenue.length === 0 && volume.length === 0) return null;

  return (
    <CollapsibleSection title="Análisis de clientes" subtitle="Ingresos y volumen por cliente" storageName="clientes">
      <div className="grid gap-4 lg:grid-cols-2" data-testid="client-analytics">
        {canSeeBudget && (
          <ChartPanel icon={<Wallet />} title="Ingresos por cliente" subtitle="Presupuesto contratado (top 7)">
            {!drawCharts ? (
              <div aria-hidden className={CHART_HEIGHT} />
            ) : revenue.length === 0 ? (
              <ChartEmpty message="Sin presupuestos" />
            ) : (
              <div className={CHART_HEIGHT} data-testid="revenue-ranking">
                <ResponsiveContainer width="100%" height="100%">
                  <BarChart data={revenue} layout="vertical" margin={{ top: 4, right: 44, bottom: 0, left: 8 }}>
                    <CartesianGrid {...gridProps} horizontal={false} vertical />
                    <XAxis type="number" {...axisProps} tickFormatter={(v: number) => moneyShort(v)} />
                    <YAxis type="category" dataKey="name" width={110} {...axisProps} />
                    <Tooltip
                      {...tooltipStyle}
                      cursor={{ fill: 'rgba(138,131,124,.08)' }}
                      formatter={(v) => [moneyLong(Number(v)), 'Ingresos']}
                    />
                    <Bar dataKey="value" fill="#16a34a" radius={[0, 6, 6, 0]} isAnimationActive={false}>
                      <LabelList
                        dataKey="value"
                        position="right"
                        formatter={(v: unknown) => moneyShort(Number(v))}
                        style={{ fill: '#8a837c', fontSize: 11 }}
                      />
                    </Bar>
                  </BarChart>
                </ResponsiveContainer>
              </div>
            )}
          </ChartPanel>
        )}
        <ChartPanel icon={<BarChart3 />} title="Proyectos por cliente" subtitle="Volumen de cuenta (top 7)">
          {!drawCharts ? (
            <div aria-hidden className={CHART_HEIGHT} />
          ) : volume.length === 0 ? (
            <ChartEmpty />
          ) : (
            <div className={CHART_HEIGHT} data-testid="volume-ranking">
              <ResponsiveContainer width="100%" height="100%">
                <BarChart data={volume} margin={{ top: 8, right: 8, bottom: 0, left: -16 }}>
                  <CartesianGrid {...gridProps} />
                  <XAxis dataKey="name" {...axisProps} />
                  <YAxis {...countAxisProps} />
                  <Tooltip
                    {...tooltipStyle}
                    cursor={{ fill: 'rgba(138,131,124,.08)' }}
                    formatter={(v) => [v, 'Proyectos']}
                  />
                  <Bar dataKey="value" radius={[6, 6, 0, 0]} isAnimationActive={false}>
                    {volume.map((r, i) => (
                      <Cell key={r.id} fill={VOLUME_COLOURS[i % VOLUME_COLOURS.length]} />
                    ))}
                  </Bar>
                </BarChart>
              </ResponsiveContainer>
            </div>
          )}
        </ChartPanel>
      </div>
    </CollapsibleSection>
  );
});
