// One look for every chart: muted axis text, dashed grid, no axis lines, whole-number counts.
export const AXIS_TEXT = '#8a837c';
export const GRID_STROKE = 'rgba(138,131,124,.2)';

export const axisProps = {
  tick: { fill: AXIS_TEXT, fontSize: 11 },
  axisLine: false,
  tickLine: false,
} as const;

export const countAxisProps = { ...axisProps, allowDecimals: false } as const;

export const gridProps = { strokeDasharray: '3 3', stroke: GRID_STROKE, vertical: false } as const;

export const tooltipStyle = {
  contentStyle: {
    borderRadius: 10,
    border: '1px solid rgba(138,131,124,.25)',
    boxShadow: '0 8px 24px rgba(15,23,42,.12)',
    fontSize: 12,
    padding: '6px 10px',
  },
  labelStyle: { color: AXIS_TEXT, fontWeight: 600 },
} as const;

export function formatNumber(value: number): string {
  return value.toLocaleString('en-US');
}
