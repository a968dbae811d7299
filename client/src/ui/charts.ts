// The chart widgets: imported by the modules that draw charts, which load on demand.
export { KpiCard } from './KpiCard';
export { ChartPanel, ChartEmpty } from './ChartPanel';
export { WeeklyArea } from './WeeklyArea';
