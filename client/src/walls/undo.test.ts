import { describe, expect, it } from 'vitest';
import { planUndo, pushStep, UNDO_STEPS, type UndoStep, type VisitLog } from './undo';
import type { WallItem } from './types';
import { wallItem } from './fixtures';

const item = wallItem;
const trashed = (i: WallItem) => ({ ...i, content: { ...i.content, trashed: true } });
const noLog: VisitLog = { created: new Map(), restored: new Map() };

describe('undo', () => {
  it('keeps the last 50 steps', () => {
    let stack: UndoStep[] = [];
    for (let at = 0; at < 51; at++) stack = pushStep(stack, { items: [], at });
    expect(stack).toHaveLength(UNDO_STEPS);
    expect(stack[0].at).toBe(1);
  });

  it('moving twice and undoing once goes back to the first move', () => {
    const a = item('a');
    const steps = [{ items: [a], at: 1 }];
    const moved1 = { ...a, x: 100 };
    steps.push({ items: [moved1], at: 2 });
    const moved2 = { ...moved1, x: 300, z: 4 };
    expect(planUndo(steps[1], [moved2], noLog)).toEqual({
      remove: [],
      retrash: [],
      restore: [],
      create: [],
      update: [{ id: 'a', patch: { x: 100, z: 1 } }],
    });
  });

  it('deletes only what this visit created after the step', () => {
    const step = { items: [item('a')], at: 5 };
    const log: VisitLog = {
      created: new Map([
        ['made-after', 6],
        ['made-before', 4],
      ]),
      restored: new Map([['restored-after', 7]]),
    };
    const now = [item('a'), item('made-after'), item('made-before'), item('loaded'), item('restored-after')];
    const plan = planUndo(step, now, log);
    expect(plan.remove).toEqual(['made-after']);
    expect(plan.retrash).toEqual(['restored-after']);
    expect(plan.update).toEqual([]);
  });

  it('brings a trashed item back by id, and re-creates one that is gone', () => {
    const a = item('a', { x: 10, content: { text: 'hola' } });
    const b = item('b', { type: 'columna', content: { title: 'Col' } });
    const step = { items: [a, b], at: 1 };
    const plan = planUndo(step, [trashed({ ...a, x: 50 })], noLog);
    expect(plan.restore).toEqual([{ id: 'a', patch: { x: 10, content: { text: 'hola' } } }]);
    expect(plan.create).toEqual([expect.objectContaining({ type: 'columna', content: { title: 'Col' }, parent_id: null })]);
    expect(plan.remove).toEqual([]);
  });

  it('reverts content changes made since the step', () => {
    const a = item('a', { content: { html: '<p>a</p>' } });
    expect(planUndo({ items: [a], at: 1 }, [{ ...a, content: { html: '<p>b</p>' } }], noLog).update).toEqual([
      { id: 'a', patch: { content: { html: '<p>a</p>' } } },
    ]);
  });
});
