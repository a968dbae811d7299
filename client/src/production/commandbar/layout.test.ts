import { describe, expect, it } from 'vitest';
import { anchoredBox } from './layout';
import { subtitleDate } from './rows';

describe('anchored bar', () => {
  it.each([
    [
      'narrow anchor widened to 460',
      { left: 20, top: 50, width: 200 },
      1200,
      { left: 20, top: 56, width: 460 },
    ],
    ['wide anchor kept', { left: 20, top: 50, width: 600 }, 1200, { left: 20, top: 56, width: 600 }],
    [
      'moved left to stay inside',
      { left: 900, top: 10, width: 300 },
      1200,
      { left: 724, top: 16, width: 460 },
    ],
    [
      'no wider than the window less margins',
      { left: 0, top: 0, width: 300 },
      400,
      { left: 16, top: 6, width: 368 },
    ],
  ])('%s', (_name, anchor, windowWidth, box) => {
    expect(anchoredBox(anchor, windowWidth)).toEqual(box);
  });
});

describe('subtitle dates', () => {
  it.each([
    ['2026-03-05', '5 mar'],
    ['2026-12-31T00:00', '31 dic'],
    ['2026-01-02T09:05', '2 ene, 09:05'],
    ['pronto', 'pronto'],
  ])('%s reads %s', (value, text) => {
    expect(subtitleDate(value)).toBe(text);
  });
});
