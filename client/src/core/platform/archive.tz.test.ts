// The report month in a zone ahead of UTC, on the first of a month: still the month before.
import { afterAll, expect, it } from 'vitest';
import { reportMonth } from './archive';

const previousZone = process.env.TZ;
process.env.TZ = 'Asia/Tokyo';
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});

it('labels the previous local month at the start of a month east of UTC', () => {
  // 2025-03-01 02:00 in Tokyo is still February the 28th in UTC.
  expect(reportMonth(new Date('2025-02-28T17:00:00Z'))).toBe('2025-02');
});
