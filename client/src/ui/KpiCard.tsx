import clsx from 'clsx';
import type { ReactNode } from 'react';
import { ArrowDownRight, ArrowUpRight } from 'lucide-react';
import { Area, AreaChart, ResponsiveContainer, Tooltip } from 'recharts';
import { changeFigure } from './series';
import { formatNumber, tooltipStyle } from './chartStyle';

export interface KpiCardProps {
  icon: ReactNode;
  label: string;
  value: ReactNode;
  /** The sparkline's points; without them the card shows neither sparkline nor change figure. */
  series?: number[];
  color: string;
  change?: number;
  changeSuffix?: string;
  index?: number;
  format?: (value: number) => string;
  featured?: boolean;
}

export function KpiCard({
  icon,
  label,
  value,
  series,
  color,
  change,
  changeSuffix = '',
  index = 0,
  format,
  featured,
}: KpiCardProps) {
  const points = series ? (series.length ? series : [0, 0]).map((v, i) => ({ i, v })) : null;
  const figure = change ?? (series ? changeFigure(series) : 0);
  const gradientId = `kpi-${label.replace(/\W+/g, '-')}-${index}`;
  return (
    <div
      className="flex flex-col gap-1 rounded-2xl border border-line bg-panel p-4"
      style={{ borderColor: featured ? color : undefined }}
      data-featured={featured ? '' : undefined}
    >
      <div className="flex items-center justify-between">
        <span
          className="flex h-8 w-8 items-center justify-center rounded-xl [&>svg]:h-4 [&>svg]:w-4"
          style={{ color, backgroundColor: `${color}1a` }}
        >
          {icon}
        </span>
        {figure !== 0 && (
          <span
            className={clsx(
              'flex items-center gap-0.5 text-xs font-semibold',
              figure >= 0 ? 'text-success' : 'text-danger',
            )}
            data-testid="kpi-change"
          >
            {figure >= 0 ? (
              <ArrowUpRight className="h-3.5 w-3.5" />
            ) : (
              <ArrowDownRight className="h-3.5 w-3.5" />
            )}
            {Math.abs(figure)}
            {changeSuffix}
          </span>
        )}
      </div>
      <span className="text-xs text-muted">{label}</span>
      <span className="text-2xl font-semibold text-ink">{value}</span>
      {points && (
        <div className="h-10">
          <ResponsiveContainer width="100%" height="100%">
            <AreaChart data={points} margin={{ top: 2, right: 0, bottom: 0, left: 0 }}>
              <defs>
                <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
                  <stop offset="0%" stopColor={color} stopOpacity={0.4} />
                  <stop offset="100%" stopColor={color} stopOpacity={0} />
                </linearGradient>
              </defs>
              <Tooltip
                {...tooltipStyle}
                labelFormatter={() => ''}
                formatter={(v) => [(format ?? formatNumber)(Number(v)), label]}
              />
              <Area type="monotone" dataKey="v" stroke={color} strokeWidth={2} fill={`url(#${gradientId})`} />
            </AreaChart>
          </ResponsiveContainer>
        </div>
      )}
    </div>
  );
}
