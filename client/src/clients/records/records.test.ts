import { describe, expect, it } from 'vitest';
import { budgetValue, clientAggregates, moneyLong, moneyShort, platformOf } from '.';

describe('per-client aggregates', () => {
  const clients = [{ id: 'a' }, { id: 'b' }];
  const projects = [
    { client_id: 'a', status: 'activo', budget: 1000 },
    { client_id: 'a', status: 'en_progreso', budget: '250.5' },
    { client_id: 'a', status: 'completado', budget: 'mucho' },
    { client_id: 'a', status: 'pausado', budget: null },
    { client_id: 'b', status: 'pausado' },
    { client_id: null, status: 'activo', budget: 99 },
    { client_id: 'gone', status: 'activo', budget: 99 },
  ];
  const tasks = [
    { client_id: 'a', completed: true },
    { client_id: 'a', completed: false },
    { client_id: 'b', completed: true },
    { client_id: null, completed: true },
    { client_id: 'gone', completed: true },
  ];

  it('counts each listed client\'s projects, active ones, budget and tasks; orphans count nowhere', () => {
    const f = clientAggregates(clients, projects, tasks);
    expect(Object.fromEntries(f)).toEqual({
      a: { projects: 4, active: 2, budget: 1250.5, tasks: 2, done: 1 },
      b: { projects: 1, active: 0, budget: 0, tasks: 1, done: 1 },
    });
  });

  it.each([
    [1200, 1200],
    ['75', 75],
    ['', 0],
    ['abc', 0],
    [null, 0],
    [undefined, 0],
    [Number.NaN, 0],
    [Infinity, 0],
    [{}, 0],
  ])('budget %j counts %d', (raw, want) => expect(budgetValue(raw)).toBe(want));
});

describe('platform catalogue', () => {
  it.each([
    ['instagram', 'Instagram', '#e1306c', true],
    ['youtube', 'YouTube', '#ff0000', true],
    ['mastodon', 'mastodon', '#64748b', false],
  ])('%s → %s in %s', (key, label, color, known) =>
    expect(platformOf(key)).toEqual({ key, label, color, known }),
  );
});

describe('money', () => {
  it.each([
    [0, '$0', '$0k'],
    [999, '$999', '$1k'],
    [12500, '$12,500', '$13k'],
    [1234567.5, '$1,234,567.5', '$1235k'],
  ])('%d → %s and %s', (amount, long, short) => {
    expect(moneyLong(amount)).toBe(long);
    expect(moneyShort(amount)).toBe(short);
  });
});
