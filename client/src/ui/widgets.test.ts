import { describe, expect, it } from 'vitest';
import { avatarColor, initials } from './avatar';
import { changeFigure, cumulativeSeries, weeklyCountSeries, weeklyCutPoints } from './series';
import { chooseDay, chooseTime, formatLongEs, initialMonth, monthCells } from './datePickerModel';
import { parseDateish } from './days';

const now = new Date(2025, 2, 12, 15, 0); // Wednesday 12 March 2025, local

describe('weekly series', () => {
  it('cuts eight weeks ending now', () => {
    const cuts = weeklyCutPoints(now);
    expect(cuts).toHaveLength(8);
    expect(cuts[7]).toBe(now.getTime());
    expect(cuts[7] - cuts[6]).toBe(7 * 86400000);
  });

  it('accumulates amounts by day, skipping missing and bad dates', () => {
    const s = cumulativeSeries(
      [
        { date: '2025-03-12', amount: 5 }, // today, start of day: within the last cut
        { date: '2025-03-05', amount: 2 },
        { date: '2024-01-01', amount: 1 },
        { date: null, amount: 100 },
        { date: 'ayer', amount: 100 },
        { date: '2025-03-13', amount: 100 }, // after now
      ],
      now,
    );
    expect(s).toEqual([1, 1, 1, 1, 1, 1, 3, 8]);
  });

  it('counts each date once, in the week that holds it', () => {
    expect(
      weeklyCountSeries(['2025-03-12T10:00', '2025-03-05T15:00', '2025-03-05T15:01', null, 'x'], now),
    ).toEqual([0, 0, 0, 0, 0, 0, 1, 2]);
  });

  it.each([
    [[0, 5], 100],
    [[4, 2], -50],
    [[3, 3], 0],
    [[0, 0], 0],
    [[0, -2], 0],
    [[5], 100],
    [[], 0],
    [[-4, -2], 50],
    [[8, 9], 13],
  ])('change figure of %j is %d', (series, expected) => {
    expect(changeFigure(series)).toBe(expected);
  });
});

describe('avatars', () => {
  it.each([
    ['Ana María López', 'AM'],
    ['  ana  ', 'A'],
    ['', 'U'],
    [null, 'U'],
    ['élan vital', 'ÉV'],
  ])('initials of %j are %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it.each([
    ['Diego', '#6366f1'],
    ['Pedro', '#ef4444'],
    ['Mateo Silva', '#ec4899'], // negative hash
    ['Tomás Vega', '#f59e0b'], // negative hash
    [null, '#8b5cf6'], // "Usuario"
  ])('colour of %j is %s', (name, colour) => {
    expect(avatarColor(name)).toBe(colour);
  });
});

describe('date picker values', () => {
  it('formats the long Spanish form, with the time when present', () => {
    expect(formatLongEs('2025-03-05')).toBe('5 de marzo de 2025');
    expect(formatLongEs('2025-03-05T07:05')).toBe('5 de marzo de 2025, 07:05');
    expect(formatLongEs('')).toBe('');
  });

  it('reads days as local days', () => {
    // Near midnight in a zone west of UTC the local day must not slip.
    const d = parseDateish('2025-03-01')!;
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([2025, 2, 1, 0]);
    expect(parseDateish('2025-02-31')).toBeNull();
  });

  it('lays out months from Monday', () => {
    const march = monthCells(2025, 2); // 1 March 2025 is a Saturday
    expect(march.slice(0, 6)).toEqual([null, null, null, null, null, 1]);
    expect(march.filter((c) => c !== null)).toHaveLength(31);
    expect(monthCells(2024, 0)[0]).toBe(1); // 1 January 2024 is a Monday
  });

  it('offers 09:00 for a day without time and keeps an existing time', () => {
    expect(chooseDay('', 2025, 2, 9, true)).toBe('2025-03-09T09:00');
    expect(chooseDay('2025-01-01', 2025, 2, 9, true)).toBe('2025-03-09T09:00');
    expect(chooseDay('2025-01-01T18:30', 2025, 2, 9, true)).toBe('2025-03-09T18:30');
    expect(chooseDay('2025-01-01T18:30', 2025, 2, 9, false)).toBe('2025-03-09');
    expect(chooseTime('', '10:15', now)).toBe('2025-03-12T10:15');
    expect(initialMonth('', now)).toEqual({ year: 2025, month: 2 });
    expect(initialMonth('2024-12-31T23:59', now)).toEqual({ year: 2024, month: 11 });
  });
});
