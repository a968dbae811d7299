import { parseDateish } from './days';

const WEEK_MS = 7 * 24 * 60 * 60 * 1000;

export interface DatedAmount {
  date?: string | null;
  amount: number;
}

/** The eight weekly cut points, oldest first; the last one is `now`. */
export function weeklyCutPoints(now: Date = new Date()): number[] {
  return Array.from({ length: 8 }, (_, i) => now.getTime() - (7 - i) * WEEK_MS);
}

/** Point i sums the amounts dated no later than cut point i. */
export function cumulativeSeries(items: DatedAmount[], now: Date = new Date()): number[] {
  const dated = items
    .map((it) => ({ t: parseDateish(it.date)?.getTime(), amount: it.amount }))
    .filter((it): it is { t: number; amount: number } => it.t !== undefined);
  return weeklyCutPoints(now).map((cut) =>
    dated.reduce((sum, it) => (it.t <= cut ? sum + it.amount : sum), 0),
  );
}

/** Point i counts the dates within the week that ends at cut point i. */
export function weeklyCountSeries(dates: (string | null | undefined)[], now: Date = new Date()): number[] {
  const cuts = weeklyCutPoints(now);
  const counts = new Array<number>(8).fill(0);
  for (const value of dates) {
    const t = parseDateish(value)?.getTime();
    if (t === undefined) continue;
    const i = cuts.findIndex((cut) => t > cut - WEEK_MS && t <= cut);
    if (i >= 0) counts[i] += 1;
  }
  return counts;
}

/** Percentage change between the last two points, as a KPI card shows it. */
export function changeFigure(series: number[]): number {
  const y = series.at(-1) ?? 0;
  const v = series.length >= 2 ? series[series.length - 2] : 0;
  if (v === 0) return y > 0 ? 100 : 0;
  // Half up, also for negative changes (Math.round rounds -2.5 to -2).
  return Math.floor(((y - v) / Math.abs(v)) * 100 + 0.5);
}
