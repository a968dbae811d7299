import { describe, expect, it } from 'vitest';
import { arrowPath, bendFor, documentArrowBox, pickTarget } from './arrows';

const A = { box: { x: 0, y: 0, w: 100, h: 100 } };
const B = { box: { x: 300, y: 0, w: 100, h: 100 } };

describe('arrow geometry', () => {
  it('a straight arrow between two boxes runs from edge to edge', () => {
    const p = arrowPath(A, B, undefined);
    expect(p.start.x).toBeCloseTo(101, 6); // the first 0.01 step outside A: t = 0.17
    expect(p.end.x).toBeCloseTo(299, 6);
    expect(p.start.y).toBeCloseTo(50, 6);
    expect(p.mid).toEqual({ x: 200, y: 50 });
  });

  it('free points are used as they are', () => {
    const p = arrowPath({ point: { x: 0, y: 0 } }, { point: { x: 100, y: 0 } }, undefined);
    expect([p.v, p.w, p.start, p.end]).toEqual([0, 1, { x: 0, y: 0 }, { x: 100, y: 0 }]);
  });

  it('a bent arrow passes through its middle handle', () => {
    const p = arrowPath({ point: { x: 0, y: 0 } }, { point: { x: 100, y: 0 } }, { x: 0, y: 40 });
    expect(p.mid).toEqual({ x: 50, y: 40 });
    // The quadratic from `from` through `curveControl` to `to` is at the handle at t = 0.5.
    const q = (a: number, c: number, b: number) => 0.25 * a + 0.5 * c + 0.25 * b;
    expect(q(p.from.x, p.curveControl.x, p.to.x)).toBeCloseTo(50, 9);
    expect(q(p.from.y, p.curveControl.y, p.to.y)).toBeCloseTo(40, 9);
  });

  it('overlapping boxes never give an end before the start', () => {
    const p = arrowPath(A, { box: { x: 50, y: 50, w: 100, h: 100 } }, undefined);
    expect(p.w).toBeGreaterThanOrEqual(p.v);
  });

  it('a document meets arrows on its shrunk box', () => {
    expect(documentArrowBox({ x: 0, y: 0, w: 120, h: 120 })).toEqual({ x: 24, y: 16, w: 72, h: 88 });
  });

  it.each([
    [{ x: 53, y: 55 }, 1, undefined],
    [{ x: 60, y: 50 }, 1, undefined],
    [{ x: 61, y: 50 }, 1, { x: 11, y: 0 }],
    [{ x: 55, y: 50 }, 0.5, undefined],
    [{ x: 56, y: 50 }, 2, { x: 6, y: 0 }],
  ])('a middle handle at %j (zoom %s) bends by %j', (pointer, zoom, curve) => {
    expect(bendFor(pointer, { x: 50, y: 50 }, zoom)).toEqual(curve);
  });
});

describe('arrow target', () => {
  const canvas = (id: string, z: number) => ({ id, z, held: false, box: { x: 0, y: 0, w: 100, h: 100 } });
  it.each([
    ['highest z wins', [canvas('low', 1), canvas('high', 5)], null, 'high'],
    ['a held item wins over a canvas item', [canvas('front', 9), { ...canvas('held', 1), held: true }], null, 'held'],
    ['the source never qualifies', [canvas('src', 9), canvas('other', 1)], 'src', 'other'],
    ['nothing under the pointer', [{ ...canvas('far', 1), box: { x: 500, y: 500, w: 10, h: 10 } }], null, null],
  ])('%s', (_, list, source, expected) => {
    expect(pickTarget({ x: 50, y: 50 }, list, source)).toBe(expected);
  });
});
