import { describe, expect, it } from 'vitest';
import {
  boardBackgroundOf,
  boardIconOf,
  briefDocument,
  briefHtml,
  formatMoney,
  isOverdue,
  labelColor,
  moduleEnabled,
  nextPhaseStatus,
  phaseProgress,
  PHASE_CATALOGUE,
  PHASE_GROUPS,
  priorityWeight,
  progressByProject,
  progressPercent,
  projectStatusOf,
  projectTypeOf,
  taskProgress,
  timeOf,
  dayOf,
} from '.';

describe('fallbacks for values outside their tables', () => {
  it.each([
    ['status', projectStatusOf('archivado').value, 'activo'],
    ['status', projectStatusOf(null).value, 'activo'],
    ['type', projectTypeOf('podcast').value, 'otro'],
    ['background', boardBackgroundOf('neon').key, 'pizarra'],
    ['icon', boardIconOf(''), 'kanban'],
    ['icon', boardIconOf('rocket'), 'rocket'],
    ['known status', projectStatusOf('pausado').label, 'Pausado'],
  ])('%s → %s', (_what, got, want) => expect(got).toBe(want));

  it('lists the phase groups in order of first appearance in the catalogue', () => {
    expect([...new Set(PHASE_CATALOGUE.map((p) => p.group))]).toEqual([...PHASE_GROUPS]);
  });
});

describe('progress', () => {
  it.each([
    [0, 0, null],
    [0, 3, 0],
    [1, 3, 33],
    [2, 3, 67],
    [1, 8, 13], // 12.5 rounds up
    [1, 40, 3], // 2.5 rounds up even though 1/40 is inexact in binary
    [1, 200, 1], // 0.5
    [3, 3, 100],
  ])('%i of %i → %s %%', (done, total, want) => expect(progressPercent({ done, total })).toBe(want));

  it('counts completed tasks', () => {
    expect(taskProgress([{ completed: true }, { completed: false }, { completed: true }])).toEqual({
      done: 2,
      total: 3,
    });
  });

  it.each([
    [[], 0],
    [['completada', 'completada', 'en_progreso', 'pendiente'], 63], // 62.5
    [['en_progreso'], 50],
    [['en_progreso', 'pendiente', 'pendiente'], 17], // 16.67
    [['completada', 'en_progreso', 'en_progreso'], 67],
    [['completada'], 100],
  ])('phase progress of %j is %i', (statuses, want) => {
    expect(phaseProgress(statuses.map((status) => ({ status })))).toBe(want);
  });

  it('cycles phase statuses', () => {
    expect(['pendiente', 'en_progreso', 'completada'].map(nextPhaseStatus)).toEqual([
      'en_progreso',
      'completada',
      'pendiente',
    ]);
  });

  it('counts tasks per project only through boards that have a project', () => {
    const boards = [
      { id: 'b1', project_id: 'p1' },
      { id: 'b2', project_id: 'p1' },
      { id: 'b3', project_id: null },
    ];
    const tasks = [
      { board_id: 'b1', completed: true },
      { board_id: 'b2', completed: false },
      { board_id: 'b3', completed: true },
      { board_id: 'unknown', completed: true },
    ];
    expect(progressByProject(tasks, boards)).toEqual({ p1: { done: 1, total: 2 } });
  });
});

describe('days', () => {
  it.each([
    ['2025-03-05', '2025-03-05', null],
    ['2025-03-05T09:30', '2025-03-05', '09:30'],
    ['2025-03-05T09:30:00', '2025-03-05', '09:30'],
    [null, null, null],
  ])('%s reads as day %s, time %s', (value, day, time) => {
    expect(dayOf(value)).toBe(day);
    expect(timeOf(value)).toBe(time);
  });

  const today = '2025-03-05';
  it.each([
    [{ completed: false, due_date: '2025-03-04' }, true],
    [{ completed: false, due_date: '2025-03-04T23:59' }, true],
    [{ completed: false, due_date: '2025-03-05T00:00' }, false], // today, even when the time has passed
    [{ completed: false, due_date: '2025-03-06' }, false],
    [{ completed: true, due_date: '2025-01-01' }, false],
    [{ completed: false, due_date: null }, false],
  ])('overdue %j → %s', (task, want) => expect(isOverdue(task, today)).toBe(want));

  it('takes the local day as today by default', () => {
    const now = new Date();
    const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 12);
    const pad = (n: number) => String(n).padStart(2, '0');
    const day = `${yesterday.getFullYear()}-${pad(yesterday.getMonth() + 1)}-${pad(yesterday.getDate())}`;
    expect(isOverdue({ completed: false, due_date: day })).toBe(true);
  });
});

describe('labels', () => {
  const defs = [
    { name: 'Cliente', color: '#1d4ed8', priority: 'media' },
    { name: 'Bloqueo', color: '#be123c', priority: 'urgente' },
    { name: 'Raro', color: '#374151', priority: 'inventada' },
  ];
  it.each([
    [[], 0],
    [null, 0],
    [['Cliente'], 1],
    [['Cliente', 'Bloqueo'], 3],
    [['Borrada'], 0], // definition deleted
    [['bloqueo'], 0], // names match exactly
    [['Raro'], 0], // unknown priority reads as "ninguna"
  ])('weight of %j is %i', (labels, want) => expect(priorityWeight(labels, defs)).toBe(want));

  it('draws a name without a definition in grey', () => {
    expect(labelColor('Bloqueo', defs)).toBe('#be123c');
    expect(labelColor('Borrada', defs)).toBe('#64748b');
  });
});

describe('modules', () => {
  it.each([
    ['tablero', null, 'web', true],
    ['brief', {}, 'web', true],
    ['reportes', null, 'web', false],
    ['reportes', null, 'social_media', true],
    ['reportes', { reportes: false }, 'social_media', false],
    ['muro', null, 'web', false],
    ['muro', { muro: true }, 'web', true],
    ['tablero', { tablero: false }, 'web', false],
  ])('%s with %j on a %s project → %s', (key, modules_enabled, type, want) => {
    expect(moduleEnabled({ modules_enabled, type }, key)).toBe(want);
  });
});

describe('brief documents', () => {
  it.each([
    [{ body: '<p>Alcance</p>' }, '<p>Alcance</p>'],
    [{ body: '', sections: [{ title: 'Ignorado' }] }, ''],
    [
      { sections: [{ title: 'Objetivo', placeholder: 'Qué buscamos' }, { title: 'Público' }] },
      '<h2>Objetivo</h2><p>Qué buscamos</p><h2>Público</h2><p></p>',
    ],
    [
      { sections: [{ title: 'Marca & tono', placeholder: 'Precio <100' }] },
      '<h2>Marca &amp; tono</h2><p>Precio &lt;100</p>',
    ],
    [{ sections: [] }, ''],
    [{}, ''],
    [null, ''],
    ['texto', ''],
  ])('%j reads as %s', (doc, want) => expect(briefHtml(doc)).toBe(want));

  it('saves a section-form brief back in the body form', () => {
    const html = briefHtml({ sections: [{ title: 'Objetivo', placeholder: 'x' }] });
    expect(briefDocument(html)).toEqual({ body: '<h2>Objetivo</h2><p>x</p>' });
  });
});

describe('money', () => {
  it.each([
    [0, '$0'],
    [1234567, '$1,234,567'],
    [1500.5, '$1,500.5'],
    [null, '$0'],
  ])('%s → %s', (amount, want) => expect(formatMoney(amount)).toBe(want));
});
