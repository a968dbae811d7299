// Read in Madrid, an hour or two east of UTC, where a UTC day would start at 01:00 or 02:00.
import { afterAll, describe, expect, it } from 'vitest';
import {
  chipLabel,
  dailyTitle,
  dayKey,
  groupReminders,
  instantOf,
  isOverdue,
  monthGrid,
  proposedTime,
  remindersOfDay,
} from './days';

const previousZone = process.env.TZ;
process.env.TZ = 'Europe/Madrid';
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});

describe('days in Europe/Madrid', () => {
  it('runs in the zone', () => {
    expect(new Date(2026, 0, 15).getTimezoneOffset()).toBe(-60);
  });

  it.each([
    ['2026-03-04T23:30:00Z', '2026-03-05', '5 de marzo de 2026'],
    ['2026-03-05T22:59:00Z', '2026-03-05', '5 de marzo de 2026'],
    // The night clocks go forward: 02:00 does not exist, the day still has one key.
    ['2026-03-29T00:30:00Z', '2026-03-29', '29 de marzo de 2026'],
    ['2026-03-29T21:59:00Z', '2026-03-29', '29 de marzo de 2026'],
    ['2026-12-31T23:00:00Z', '2027-01-01', '1 de enero de 2027'],
  ])('%s is the local day %s', (instant, key, title) => {
    const d = new Date(instant);
    expect(dayKey(d)).toBe(key);
    expect(dailyTitle(d)).toBe(title);
  });

  it.each([
    ['2026-03-05T13:20:00Z', '2026-03-05T15:00'],
    ['2026-03-05T22:30:00Z', '2026-03-06T00:00'],
    // 01:10 on the forward night: an hour later is 03:10, so 03:00.
    ['2026-03-29T00:10:00Z', '2026-03-29T03:00'],
  ])('at %s the editor proposes %s', (now, expected) => {
    expect(proposedTime(new Date(now))).toBe(expected);
  });

  it('turns picker values into instants and chips back into local time', () => {
    expect(instantOf('2026-03-05T09:30')).toBe('2026-03-05T08:30:00.000Z');
    expect(instantOf('2026-3-5 9:30')).toBeNull();
    expect(chipLabel('2026-03-05T08:30:00Z')).toBe('5 mar, 09:30');
  });

  it('groups by the local day with a now just after local midnight', () => {
    const now = new Date('2026-03-04T23:10:00Z'); // 00:10 on 5 March
    const list = [
      { id: 'yesterday-late', remind_at: '2026-03-04T22:00:00Z' }, // 23:00 on the 4th
      { id: 'today-early', remind_at: '2026-03-04T23:05:00Z' }, // 00:05, already past
      { id: 'today-late', remind_at: '2026-03-05T22:59:00Z' }, // 23:59
      { id: 'tomorrow', remind_at: '2026-03-05T23:00:00Z' }, // 00:00 on the 6th
    ];
    const g = groupReminders(list, now);
    expect([g.overdue, g.today, g.upcoming].map((l) => l.map((r) => r.id))).toEqual([
      ['yesterday-late'],
      ['today-early', 'today-late'],
      ['tomorrow'],
    ]);
    expect(list.map((r) => isOverdue(r, now))).toEqual([true, true, false, false]);
  });

  it("orders a day's reminders by instant, whatever the text form", () => {
    const list = [
      { id: 'b', remind_at: '2026-03-05T09:00:00+00:00' },
      { id: 'a', remind_at: '2026-03-05T10:00:00+02:00' },
      { id: 'other', remind_at: '2026-03-06T09:00:00Z' },
    ];
    expect(remindersOfDay(list, '2026-03-05').map((r) => r.id)).toEqual(['a', 'b']);
  });

  it('lays a month out from Monday', () => {
    const march = monthGrid(2026, 2); // 1 March 2026 is a Sunday
    expect(march.slice(0, 7)).toEqual([null, null, null, null, null, null, '2026-03-01']);
    expect(march.at(-1)).toBe('2026-03-31');
    expect(monthGrid(2026, 5)[0]).toBe('2026-06-01'); // a Monday
  });
});
