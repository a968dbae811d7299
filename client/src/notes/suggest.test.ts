import { describe, expect, it } from 'vitest';
import { commandSuggestions, pageSuggestions, replaceTrigger, triggerAt } from './suggest';

describe('suggestion triggers', () => {
  it.each([
    ['ver [[Pla', { kind: 'page', start: 4, query: 'Pla' }],
    ['[[a]] y [[', { kind: 'page', start: 8, query: '' }],
    ['[[a]] hecho', null],
    ['((abc', { kind: 'ref', start: 0, query: 'abc' }],
    ['/tod', { kind: 'command', start: 0, query: 'tod' }],
    ['a /enc', { kind: 'command', start: 2, query: 'enc' }],
    ['http://x', null],
    ['a/b', null],
    ['/to do', null],
  ])('%j', (text, expected) => {
    expect(triggerAt(text, text.length)).toEqual(expected);
  });

  it('offers titles containing the query, and "Crear" only for a new non-empty title', () => {
    const titles = ['Plan', 'Planificación', 'Otra', 'a', 'b', 'c', 'd'];
    expect(pageSuggestions(titles, 'plan')).toEqual({ titles: ['Plan', 'Planificación'], create: false });
    expect(pageSuggestions(titles, ' pla ')).toEqual({ titles: ['Plan', 'Planificación'], create: true });
    expect(pageSuggestions(titles, '').titles).toHaveLength(6);
    expect(pageSuggestions(titles, 'zzz')).toEqual({ titles: [], create: false });
    expect(pageSuggestions(titles, ' ')).toMatchObject({ create: false });
  });

  it('replaces the trigger up to the caret and keeps what follows', () => {
    const text = 'ver [[Pl fin';
    const t = triggerAt(text, 8)!;
    expect(replaceTrigger(text, t, 8, '[[Plan]]')).toEqual({ text: 'ver [[Plan]] fin', caret: 12 });
  });

  it('offers the reminder command only with reminder hooks', () => {
    expect(commandSuggestions('rec', false)).toEqual([]);
    expect(commandSuggestions('rec', true).map((c) => c.label)).toEqual(['Recordatorio']);
    expect(commandSuggestions('encabezado', false)).toHaveLength(3);
  });
});
