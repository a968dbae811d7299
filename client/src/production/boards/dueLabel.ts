import { parseDateish } from '../../ui';

const DAY_NAMES = ['dom', 'lun', 'mar', 'mié', 'jue', 'vie', 'sáb'];
const MONTHS = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];

export const DUE_COLORS = {
  overdue: '#dc2626',
  soon: '#d97706',
  tomorrow: '#2563eb',
  muted: 'muted',
} as const;

export interface DueLabel {
  text: string;
  /** A hex colour, or "muted" for the muted text colour. */
  color: string;
}

interface Parsed {
  date: Date;
  days: number;
  time: string;
}

function time12(value: string): string {
  if (value.length <= 10) return '';
  const [h, m] = value.slice(11, 16).split(':').map(Number);
  const suffix = h < 12 ? 'am' : 'pm';
  return ` · ${h % 12 === 0 ? 12 : h % 12}:${String(m).padStart(2, '0')} ${suffix}`;
}

function parse(value: string | null | undefined, today: Date): Parsed | null {
  if (!value) return null;
  const date = parseDateish(value.slice(0, 16));
  if (!date) return null;
  const day = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  const base = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  // Whole local days, safe across daylight-saving changes.
  const days = Math.round((day.getTime() - base.getTime()) / 86400000);
  return { date, days, time: time12(value) };
}

const dayMonth = (d: Date) => `${d.getDate()} ${MONTHS[d.getMonth()]}`;

function single(p: Parsed): DueLabel {
  if (p.days < 0) return { text: `Vencida · ${dayMonth(p.date)}${p.time}`, color: DUE_COLORS.overdue };
  if (p.days === 0) return { text: `Hoy${p.time}`, color: DUE_COLORS.soon };
  if (p.days === 1) return { text: `Mañana${p.time}`, color: DUE_COLORS.tomorrow };
  return {
    text: `${DAY_NAMES[p.date.getDay()]} ${dayMonth(p.date)}${p.time}`,
    color: p.days <= 3 ? DUE_COLORS.soon : DUE_COLORS.muted,
  };
}

/** The label a card shows for its start and due values; null when there is nothing to show. */
export function dueLabel(
  start: string | null | undefined,
  due: string | null | undefined,
  now = new Date(),
): DueLabel | null {
  const s = parse(start, now);
  const d = parse(due, now);
  if (d && s) {
    const label = single(d);
    return { text: `${dayMonth(s.date)} → ${label.text}`, color: label.color };
  }
  if (d) return single(d);
  if (s) {
    if (s.days < 0) return { text: `Desde ${dayMonth(s.date)}${s.time}`, color: DUE_COLORS.muted };
    const label = single(s);
    return { text: `Desde ${label.text}`, color: label.color };
  }
  return null;
}
