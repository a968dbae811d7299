import { describe, expect, test } from 'vitest';
import { briefWithTemplate, chooseTab, detailsFields, switchModule, visibleTabs } from './projectPage';

const project = (modules: Record<string, boolean> | null, type = 'web') => ({ modules_enabled: modules, type });
const all = new Set(['tablero', 'brief', 'reportes', 'muro']);

describe('tabs', () => {
  test.each([
    // requested, modules, type, expected
    ['muro', { muro: false }, 'web', 'resumen'],
    ['muro', { muro: true }, 'web', 'muro'],
    ['reportes', null, 'social_media', 'reportes'],
    ['reportes', null, 'web', 'resumen'],
    ['tablero', { tablero: false }, 'web', 'resumen'],
    ['brief', null, 'web', 'brief'],
    ['progreso', { tablero: false, brief: false }, 'web', 'progreso'],
    ['nada', null, 'web', 'resumen'],
    [null, null, 'web', 'resumen'],
  ] as const)('%s with %j (%s) opens %s', (requested, modules, type, expected) => {
    expect(chooseTab(requested, project(modules as Record<string, boolean> | null, type), all)).toBe(expected);
  });

  test('tabs keep their order and leave out modules this build does not offer', () => {
    const on = project({ muro: true }, 'social_media');
    expect(visibleTabs(on, all).map((t) => t.key)).toEqual(['resumen', 'progreso', 'tablero', 'reportes', 'brief', 'muro']);
    expect(visibleTabs(on).map((t) => t.key)).toEqual(['resumen', 'progreso', 'tablero', 'brief', 'muro']);
    expect(chooseTab('reportes', on)).toBe('resumen');
  });
});

describe('applying a template to the brief', () => {
  test.each([
    ['', '<h2>¿Quién eres?</h2>', '<h2>¿Quién eres?</h2>'],
    ['<p></p>', '<h2>Objetivo</h2>', '<h2>Objetivo</h2>'],
    ['<p>Notas</p>', '<h2>Objetivo</h2>', '<p>Notas</p><hr><h2>Objetivo</h2>'],
    ['<p>Notas</p>', '<p></p>', null],
    ['<p>Notas</p>', '<p><img src="https://x.test/a.webp"></p>', null],
  ])('%j + %j', (brief, template, expected) => {
    expect(briefWithTemplate(brief, template)).toBe(expected);
  });
});

describe('details', () => {
  const draft = {
    name: '   ',
    description: '',
    type: 'web',
    status: 'activo',
    clientId: '',
    budget: 'mucho',
    startDate: '',
    dueDate: '2026-03-01',
  };
  test('a blank name keeps the previous one, a bad budget is 0, cleared values are null', () => {
    expect(detailsFields(draft, 'Web Norte', true)).toEqual({
      name: 'Web Norte',
      type: 'web',
      status: 'activo',
      client_id: null,
      budget: 0,
      start_date: null,
      due_date: '2026-03-01',
    });
  });
  test('without budget rights the budget is not sent', () => {
    expect(detailsFields({ ...draft, name: ' Nuevo ', budget: '900' }, 'x', false)).not.toHaveProperty('budget');
    expect(detailsFields({ ...draft, name: ' Nuevo ', budget: '900' }, 'x', true)).toMatchObject({ name: 'Nuevo', budget: 900 });
  });
  test('switching a module keeps the other stored values', () => {
    expect(switchModule({ muro: true, tablero: false }, 'brief', false)).toEqual({ muro: true, tablero: false, brief: false });
    expect(switchModule(null, 'tablero', true)).toEqual({ tablero: true });
  });
});
