// Day values read in a zone west of UTC, where reading "YYYY-MM-DD" as UTC would slip a day back.
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { DatePicker } from './DatePicker';
import { chooseTime, formatLongEs, todayValue } from './datePickerModel';

const previousZone = process.env.TZ;
process.env.TZ = 'America/Mexico_City';
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});
afterEach(() => vi.useRealTimers());

// 21:30 on 11 March in Mexico City, already 12 March in UTC.
const lateEvening = new Date('2025-03-12T03:30:00Z');

describe('date picker in America/Mexico_City', () => {
  it('runs in the zone', () => {
    expect(new Date(2025, 0, 15).getTimezoneOffset()).toBe(360);
  });

  it('shows and writes local days', () => {
    expect(formatLongEs('2025-03-01')).toBe('1 de marzo de 2025');
    expect(formatLongEs('2025-03-01T00:15')).toBe('1 de marzo de 2025, 00:15');
    expect(todayValue(false, lateEvening)).toBe('2025-03-11');
    expect(todayValue(true, lateEvening)).toBe('2025-03-11T21:30');
    expect(chooseTime('', '08:05', lateEvening)).toBe('2025-03-11T08:05');
  });

  it('opens on the value’s month and picks the day clicked', () => {
    const onChange = vi.fn();
    render(<DatePicker value="2025-03-01" onChange={onChange} defaultOpen floating={false} />);
    expect(screen.getByText('1 de marzo de 2025')).toBeInTheDocument();
    expect(screen.getByText('marzo 2025')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '31' }));
    expect(onChange).toHaveBeenLastCalledWith('2025-03-31');
  });

  it('"Hoy" is the local day and time, not the UTC one', () => {
    vi.useFakeTimers({ now: lateEvening, toFake: ['Date'] });
    const onChange = vi.fn();
    render(<DatePicker value="" withTime onChange={onChange} defaultOpen floating={false} />);
    fireEvent.click(screen.getByRole('button', { name: 'Hoy' }));
    expect(onChange).toHaveBeenLastCalledWith('2025-03-11T21:30');
  });
});
