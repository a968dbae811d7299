import { describe, expect, it } from 'vitest';
import { CONTENT_LIMIT, encodeClipboard, parsePaste, textToNoteHtml } from './clipboard';
import type { WallItem } from './types';
import { wallItem } from './fixtures';

const item = (id: string, x: number, y: number, fields: Partial<WallItem> = {}): WallItem =>
  wallItem(id, { x, y, content: { html: '<p>x</p>' }, ...fields });
const ctx = { wallId: 'w1', centre: { x: 5000, y: 6000 }, maxZ: 10 };

describe('clipboard', () => {
  it('pastes a group on the same wall 40 units down and right, on another in the middle of the view', () => {
    const text = encodeClipboard('w1', [item('a', 100, 200), item('b', 300, 250, { parent_id: 'col', type: 'color', content: { hex: '#fff000', trashed: true } })]);
    const here = parsePaste(text, ctx);
    expect(here).toEqual({
      kind: 'items',
      items: [
        expect.objectContaining({ x: 140, y: 240, z: 11, parent_id: null, content: { html: '<p>x</p>' } }),
        expect.objectContaining({ type: 'color', x: 340, y: 290, z: 12, content: { hex: '#fff000' } }),
      ],
    });
    const there = parsePaste(text, { ...ctx, wallId: 'w2' });
    expect(there.kind === 'items' && there.items.map((i) => [i.x, i.y])).toEqual([
      [5000, 6000],
      [5200, 6050],
    ]);
  });

  it('skips, defaults and clamps what a pasted group should not hold', () => {
    const group = {
      __vemra_cards__: true,
      originWallId: 'w2',
      minX: 0,
      minY: 0,
      items: [
        null,
        'nota',
        { w: 10 },
        { type: '  ' },
        { type: 'columna', w: -5, h: 'x', offsetX: 1e300, offsetY: null, content: [1, 2] },
        { type: 'nota', w: 1e9, h: 50, offsetX: -20, offsetY: 30, content: { html: '<p>ok</p>' } },
      ],
    };
    const pasted = parsePaste(JSON.stringify(group), ctx);
    expect(pasted).toEqual({
      kind: 'items',
      items: [
        expect.objectContaining({ type: 'columna', w: 280, h: 180, x: 5000 + 1e6, y: 6000, content: { title: 'Nueva columna' } }),
        expect.objectContaining({ type: 'nota', w: 240, h: 50, x: 4980, y: 6030, content: { html: '<p>ok</p>' } }),
      ],
    });
  });

  it.each([
    ['a group with nothing valid', JSON.stringify({ __vemra_cards__: true, items: [{ w: 1 }] })],
    ['JSON without the marker', '{"items": []}'],
    ['broken JSON', '{"__vemra_cards__": true, '],
  ])('%s pastes as a note', (_, text) => {
    expect(parsePaste(text, ctx)).toEqual({ kind: 'note', html: textToNoteHtml(text) });
  });

  it.each([
    ['a<b>', '<p>a&lt;b&gt;</p>'],
    ['uno\ndos\r\ntres & más', '<p>uno<br>dos<br>tres &amp; más</p>'],
  ])('text %j becomes a note %s', (text, html) => {
    expect(parsePaste(text, ctx)).toEqual({ kind: 'note', html });
  });

  it('refuses blank text and text over the cap', () => {
    expect(parsePaste('  \n ', ctx)).toEqual({ kind: 'nothing' });
    expect(parsePaste('x'.repeat(CONTENT_LIMIT), ctx)).toEqual({ kind: 'tooBig' });
  });
});
