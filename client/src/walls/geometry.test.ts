import { describe, expect, it } from 'vitest';
import { fitView, scrollAround, stepZoom, toViewport, toWorld, WheelZoom, worldRect, zoomPercent } from './geometry';

describe('world rectangle', () => {
  it.each([
    ['empty wall', [], { x: -1000, y: -1000, w: 4000, h: 4000 }],
    ['an item far left and below', [{ x: -2500, y: 1800, w: 100, h: 100 }], { x: -3000, y: -1000, w: 6000, h: 4000 }],
    ['a stored value out of range is ignored', [{ x: Infinity, y: 0, w: 10, h: 10 }, { x: 0, y: 0, w: 1e9, h: 1 }], { x: -1000, y: -1000, w: 4000, h: 4000 }],
  ])('%s', (_, boxes, expected) => {
    expect(worldRect(boxes)).toEqual(expected);
  });

  it('maps screen to world and back at any zoom', () => {
    const origin = { x: -1000, y: -2000 };
    for (const zoom of [0.2, 0.9, 2.5]) {
      const world = toWorld({ x: 120, y: 80 }, { x: 300, y: 40 }, zoom, origin);
      expect(toViewport(world, { x: 300, y: 40 }, zoom, origin)).toEqual({ x: expect.closeTo(120, 9), y: expect.closeTo(80, 9) });
    }
    expect(toWorld({ x: 90, y: 0 }, { x: 0, y: 0 }, 0.9, { x: 0, y: 0 })).toEqual({ x: 100, y: 0 });
  });
});

describe('zoom', () => {
  it.each([
    [0.8, 1.2, 0.9],
    [0.9, 1.2, 1.08],
    [1, 1 / 1.2, 0.9],
    [2.8, 1.2, 3],
    [0.21, 1 / 1.2, 0.2],
  ])('from %s by %s gives %s', (from, factor, to) => {
    expect(stepZoom(from, factor)).toBeCloseTo(to, 10);
  });

  it('shows 0.9 as 100 %', () => {
    expect([0.9, 1.08, 0.2, 3].map(zoomPercent)).toEqual(['100%', '120%', '22%', '333%']);
  });

  it('keeps the world point under the anchor', () => {
    const anchor = { x: 200, y: 150 };
    const scroll = { x: 500, y: 300 };
    const before = toWorld(anchor, scroll, 0.9, { x: 0, y: 0 });
    const after = toWorld(anchor, scrollAround(anchor, scroll, 0.9, 1.5), 1.5, { x: 0, y: 0 });
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
  });

  it('gathers wheel events per frame, faster wheels accelerating', () => {
    const wheel = new WheelZoom();
    expect(wheel.take()).toBeNull();
    wheel.add(-100, 1000);
    const slow = wheel.take()!;
    expect(slow).toBeCloseTo(Math.exp(100 * 0.0022), 9);
    // Two events in one frame: 1 s after the last one (acceleration 1.7), then 10 ms (capped at 4.5).
    wheel.add(-100, 2000);
    wheel.add(-100, 2010);
    expect(wheel.take()).toBeCloseTo(Math.exp(100 * 0.0022 * 1.7) * Math.exp(100 * 0.0022 * 4.5), 9);
    expect(wheel.take()).toBeNull();
    wheel.add(50, 5000);
    expect(wheel.take()!).toBeLessThan(1);
  });

  it.each([
    ['fits a wide box', { x: 0, y: 0, w: 2000, h: 100 }, 0.5],
    ['never beyond 3', { x: 0, y: 0, w: 10, h: 10 }, 3],
    ['never below 0.2', { x: 0, y: 0, w: 100000, h: 10 }, 0.2],
  ])('fit %s', (_, box, zoom) => {
    expect(fitView(box, { w: 1096, h: 896 }, 0.9)).toEqual({ zoom, centre: { x: box.x + box.w / 2, y: box.y + box.h / 2 } });
  });

  it('fit without items only centres the default area', () => {
    expect(fitView(null, { w: 800, h: 600 }, 1.3)).toEqual({ zoom: 1.3, centre: { x: 1300, y: 850 } });
  });
});
