import { Area, AreaChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { axisProps, countAxisProps, gridProps, tooltipStyle } from './chartStyle';

/** Completions per week as a filled line (the projects page's and the client page's panels). */
export function WeeklyArea({
  weeks,
  color,
  id,
  className,
}: {
  weeks: { week: string; value: number }[];
  color: string;
  /** Names the fill's gradient; unique on the page. */
  id: string;
  className: string;
}) {
  return (
    <div className={className}>
      <ResponsiveContainer width="100%" height="100%">
        <AreaChart data={weeks} margin={{ top: 8, right: 8, bottom: 0, left: -16 }}>
          <defs>
            <linearGradient id={id} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={color} stopOpacity={0.35} />
              <stop offset="100%" stopColor={color} stopOpacity={0} />
            </linearGradient>
          </defs>
          <CartesianGrid {...gridProps} />
          <XAxis dataKey="week" {...axisProps} />
          <YAxis {...countAxisProps} />
          <Tooltip {...tooltipStyle} formatter={(v) => [v, 'Completadas']} />
          <Area
            type="monotone"
            dataKey="value"
            stroke={color}
            strokeWidth={2}
            fill={`url(#${id})`}
            isAnimationActive={false}
          />
        </AreaChart>
      </ResponsiveContainer>
    </div>
  );
}
