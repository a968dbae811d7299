import { describe, expect, it } from 'vitest';
import { cardColours, resizedSize, toolbarPlace } from './look';

describe('card look', () => {
  it.each([
    ['#ffffff', '#1f2937'],
    ['#fcd34d', '#1f2937'],
    ['#1d4ed8', '#f1f5f9'],
    ['#94a3b8', '#1f2937'],
    ['#0033f0', '#f1f5f9'],
  ])('text on %s is %s', (bg, text) => {
    expect(cardColours(bg)?.text).toBe(text);
  });

  it.each([[null], [undefined], ['red'], ['#fff'], [42]])('no hex colour (%j) keeps the theme', (bg) => {
    expect(cardColours(bg)).toBeNull();
  });
});

describe('resizing', () => {
  const start = { w: 200, h: 100 };
  it.each([
    ['both', { x: -500, y: -500 }, { w: 120, h: 56 }],
    ['both', { x: 40, y: 10 }, { w: 240, h: 110 }],
    ['width', { x: 40, y: 300 }, { w: 240, h: 100 }],
    ['ratio', { x: 100, y: 0 }, { w: 300, h: 150 }],
    ['ratio', { x: -150, y: 0 }, { w: 120, h: 60 }],
    ['swatch', { x: -150, y: -50 }, { w: 125, h: 75 }],
    ['swatch', { x: -150, y: 10 }, { w: 100, h: 120 }],
    ['none', { x: 50, y: 50 }, { w: 200, h: 100 }],
  ] as const)('%s by %j gives %j', (mode, delta, size) => {
    expect(resizedSize(mode, start, delta)).toEqual(size);
  });
});

describe('item toolbar place', () => {
  const bar = { width: 200, height: 32 };
  it.each([
    ['above, centred', { left: 400, top: 300, width: 100, height: 50 }, { left: 350, top: 256 }],
    ['below when too near the top', { left: 400, top: 100, width: 100, height: 50 }, { left: 350, top: 166 }],
    ['kept off the left side', { left: 0, top: 300, width: 40, height: 50 }, { left: 8, top: 256 }],
    ['kept off the right side', { left: 980, top: 300, width: 40, height: 50 }, { left: 792, top: 256 }],
  ])('%s', (_, item, place) => {
    expect(toolbarPlace(item, bar, 1000)).toEqual(place);
  });
});
