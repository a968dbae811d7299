import { describe, expect, it } from 'vitest';
import { AVATAR_COLORS } from './avatar';
import { contrastRatio, readableOn, textOn } from './contrast';

describe('contrast', () => {
  it.each([
    ['#000000', '#ffffff', 21],
    ['#fff', '#ffffff', 1],
    ['#2563eb', '#ffffff', 5.17],
    ['#777', '#ffffff', 4.48],
  ])('ratio of %s on %s is %d', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
  });

  it.each(['', 'red', '#12345', 'rgb(0,0,0)'])('refuses %j', (bad) => {
    expect(contrastRatio(bad, '#ffffff')).toBeNull();
  });

  it.each([
    ['#2563eb', '#ffffff'],
    ['#ef4444', '#000000'],
    ['#f59e0b', '#000000'],
    ['#facc15', '#000000'],
    ['#1e293b', '#ffffff'],
    ['not a colour', '#ffffff'],
  ])('text on %s is %s', (bg, text) => {
    expect(textOn(bg)).toBe(text);
  });

  it('every avatar colour carries its initials at AA contrast', () => {
    for (const bg of AVATAR_COLORS) expect(contrastRatio(textOn(bg), bg)).toBeGreaterThanOrEqual(4.5);
  });

  it.each([
    // colour, background: already readable, darkened on a pale tint, lightened on a dark panel
    ['#1d4ed8', '#ffffff'],
    ['#d97706', '#fef3c7'],
    ['#db2777', '#fce7f3'],
    ['#2563eb', '#171a21'],
    ['#facc15', '#ffffff'],
  ])('%s on %s is made readable', (color, bg) => {
    const shown = readableOn(color, bg);
    expect(contrastRatio(shown, bg)).toBeGreaterThanOrEqual(4.5);
    if (contrastRatio(color, bg)! >= 4.5) expect(shown).toBe(color);
  });

  it('leaves a colour it cannot read untouched', () => {
    expect(readableOn('rojo', '#ffffff')).toBe('rojo');
  });
});
