import { describe, expect, it } from 'vitest';
import { matchGuides } from './guides';

const other = { x: 100, y: 100, w: 200, h: 100 }; // centre x 200, centre y 150

describe('smart guides', () => {
  it.each([
    // moving box, zoom, expected shift and lines
    ['left edge 5 screen px right of a centre line at zoom 1', { x: 205, y: 500, w: 50, h: 50 }, 1, { dx: -5, dy: 0, vx: 200, hy: null }],
    ['6 screen px is too far', { x: 206, y: 500, w: 50, h: 50 }, 1, { dx: 0, dy: 0, vx: null, hy: null }],
    ['the threshold is in screen pixels: 5 world units at zoom 2 is too far', { x: 205, y: 500, w: 50, h: 50 }, 2, { dx: 0, dy: 0, vx: null, hy: null }],
    ['both axes at once', { x: 302, y: 98, w: 40, h: 40 }, 1, { dx: -2, dy: 2, vx: 300, hy: 100 }],
  ])('%s', (_, moving, zoom, expected) => {
    expect(matchGuides(moving, [other], zoom)).toEqual(expected);
  });

  it('the nearest pair wins; on a tie the first item in z order', () => {
    const a = { x: 0, y: 900, w: 10, h: 10 };
    const b = { x: 20, y: 900, w: 10, h: 10 };
    // Lines 12, 14, 16: 2 from a's right edge, 4 from b's left edge.
    expect(matchGuides({ x: 12, y: 0, w: 4, h: 4 }, [a, b], 1).vx).toBe(10);
    // 15 is 5 from a's right edge and 5 from b's left edge: a comes first.
    expect(matchGuides({ x: 15, y: 0, w: 100, h: 4 }, [a, b], 1).vx).toBe(10);
    expect(matchGuides({ x: 15, y: 0, w: 100, h: 4 }, [b, a], 1).vx).toBe(20);
  });
});
