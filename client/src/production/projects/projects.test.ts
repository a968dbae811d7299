import { describe, expect, test } from 'vitest';
import {
  filterProjects,
  readLastOpened,
  recordProjectOpened,
  sortProjects,
  LAST_OPENED_KEY,
  type ListedProject,
  type ProjectSort,
} from './listing';
import {
  budgetByClient,
  projectFigures,
  shortDay,
  statusSlices,
  thousands,
  typeBars,
  weeklyCompleted,
} from './figures';
import {
  addEntry,
  moveRow,
  removeRow,
  rowsFromPhases,
  stripSummary,
  suggestedRows,
  type EditorRow,
} from './phases';
import { cumulativeSeries } from '../../ui';
import { EMPTY_FORM, fieldsFromForm, formFromProject, formReady, parseBudget } from './projectForm';
import { descriptionHtml, descriptionText } from '../records';

const project = (id: string, over: Partial<ListedProject> = {}): ListedProject => ({
  id,
  name: id,
  type: 'otro',
  status: 'activo',
  budget: 0,
  due_date: null,
  created_at: '2025-01-01T00:00:00Z',
  ...over,
});

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const data = new Map(Object.entries(initial));
  return {
    get length() {
      return data.size;
    },
    clear: () => data.clear(),
    getItem: (k) => data.get(k) ?? null,
    key: (i) => [...data.keys()][i] ?? null,
    removeItem: (k) => void data.delete(k),
    setItem: (k, v) => void data.set(k, String(v)),
  };
}

describe('project list order', () => {
  const list = [
    project('b', { name: 'Beta', budget: 500, due_date: null, created_at: '2025-01-02T00:00:00Z' }),
    project('a', {
      name: 'alfa',
      budget: undefined as unknown as null,
      due_date: '2025-03-10',
      created_at: '2025-01-01T00:00:00Z',
    }),
    project('c', { name: 'Ñandú', budget: 900, due_date: null, created_at: '2025-01-04T00:00:00Z' }),
    project('d', { name: 'Delta', budget: 100, due_date: '2025-02-01', created_at: '2025-01-03T00:00:00Z' }),
  ];
  const ids = (sort: ProjectSort, opened = {}) => sortProjects(list, sort, opened).map((p) => p.id);

  test.each<[ProjectSort, string[]]>([
    ['antiguedad_desc', ['c', 'd', 'b', 'a']],
    ['antiguedad_asc', ['a', 'b', 'd', 'c']],
    // A missing budget counts as 0.
    ['presupuesto_desc', ['c', 'b', 'd', 'a']],
    // Undated projects after every dated one, in the order they came.
    ['fecha_asc', ['d', 'a', 'b', 'c']],
    ['az', ['a', 'b', 'd', 'c']],
    ['za', ['c', 'd', 'b', 'a']],
    // Never opened: newest first.
    ['recientes_abiertos', ['c', 'd', 'b', 'a']],
  ])('%s', (sort, expected) => {
    expect(ids(sort)).toEqual(expected);
  });

  test('"Últimos abiertos" puts the latest opening first, never-opened projects after by age', () => {
    expect(ids('recientes_abiertos', { a: 2000, b: 1000 })).toEqual(['a', 'b', 'c', 'd']);
  });

  test('a project opened now moves to the top', () => {
    const storage = memoryStorage({ [LAST_OPENED_KEY]: JSON.stringify({ c: 5000 }) });
    recordProjectOpened('a', 9000, storage);
    expect(sortProjects(list, 'recientes_abiertos', readLastOpened(storage))[0].id).toBe('a');
    expect(readLastOpened(storage)).toEqual({ c: 5000, a: 9000 });
  });

  test.each([['not json'], ['[1,2]'], ['"text"'], ['null']])(
    'an unreadable map (%s) counts as empty',
    (raw) => {
      expect(readLastOpened(memoryStorage({ [LAST_OPENED_KEY]: raw }))).toEqual({});
    },
  );

  test('filters by type and status; todos lets everything through', () => {
    const rows = [
      project('1', { type: 'web', status: 'activo' }),
      project('2', { type: 'web', status: 'pausado' }),
      project('3', { type: 'video', status: 'activo' }),
    ];
    expect(filterProjects(rows, 'web', 'todos').map((p) => p.id)).toEqual(['1', '2']);
    expect(filterProjects(rows, 'todos', 'activo').map((p) => p.id)).toEqual(['1', '3']);
    expect(filterProjects(rows, 'web', 'activo').map((p) => p.id)).toEqual(['1']);
    expect(filterProjects(rows, 'branding', 'todos')).toEqual([]);
  });
});

describe('figures', () => {
  const now = new Date(2025, 5, 30, 12);
  const base = { client_id: null, start_date: null, created_at: '2025-06-01T00:00:00Z', type: 'otro' };
  const projects = [
    { ...base, status: 'activo', budget: 1000, start_date: '2025-06-29', client_id: 'k1' },
    { ...base, status: 'en_progreso', budget: 2500, client_id: 'k1' },
    { ...base, status: 'completado', budget: 0, type: 'web' },
    { ...base, status: 'pausado', budget: 4000, client_id: 'gone', type: 'web' },
  ];

  test('key figures count statuses and add budgets; series are cumulative by start or creation', () => {
    const f = projectFigures(projects, now);
    expect([f.total, f.active, f.completed, f.budget]).toEqual([4, 2, 1, 7500]);
    expect(f.totalSeries.at(-1)).toBe(4);
    // The project that starts on 29 June only counts in the last week.
    expect(f.activeSeries.slice(-2)).toEqual([1, 2]);
    expect(f.budgetSeries.at(-1)).toBe(7500);
  });

  test('the series are the shared cumulative weekly series, projects dated by start or creation', () => {
    const spread = Array.from({ length: 40 }, (_, i) => ({
      ...base,
      status: ['activo', 'en_progreso', 'pausado', 'completado'][i % 4],
      budget: i * 100,
      start_date: i % 3 ? `2025-0${1 + (i % 6)}-1${i % 10}` : null,
      created_at: `2025-0${1 + (i % 6)}-0${1 + (i % 9)}T10:00:00Z`,
    }));
    const f = projectFigures(spread, now);
    const dated = (list: typeof spread, amount: (p: (typeof spread)[number]) => number) =>
      cumulativeSeries(
        list.map((p) => ({ date: p.start_date ?? p.created_at, amount: amount(p) })),
        now,
      );
    expect(f.totalSeries).toEqual(dated(spread, () => 1));
    expect(f.activeSeries).toEqual(
      dated(
        spread.filter((p) => p.status === 'activo' || p.status === 'en_progreso'),
        () => 1,
      ),
    );
    expect(f.completedSeries).toEqual(
      dated(
        spread.filter((p) => p.status === 'completado'),
        () => 1,
      ),
    );
    expect(f.budgetSeries).toEqual(dated(spread, (p) => p.budget));
  });

  test('status slices and type bars keep table order and drop empty entries', () => {
    expect(statusSlices(projects).map((s) => [s.label, s.value, s.color])).toEqual([
      ['Activo', 1, '#2563eb'],
      ['En progreso', 1, '#ca8a04'],
      ['Pausado', 1, '#94a3b8'],
      ['Completado', 1, '#16a34a'],
    ]);
    expect(typeBars(projects).map((t) => [t.label, t.value])).toEqual([
      ['Web', 2],
      ['Otro', 2],
    ]);
  });

  test('budget per client: unknown clients under "Sin cliente", zero sums out, top six', () => {
    expect(budgetByClient(projects, [{ id: 'k1', name: 'Acme' }])).toEqual([
      { name: 'Sin cliente', value: 4000 },
      { name: 'Acme', value: 3500 },
    ]);
    const many = Array.from({ length: 8 }, (_, i) => ({
      ...base,
      status: 'activo',
      budget: (i + 1) * 10,
      client_id: `c${i}`,
    }));
    const clients = many.map((p, i) => ({ id: p.client_id, name: `C${i}` }));
    expect(budgetByClient(many, clients).map((e) => e.name)).toEqual(['C7', 'C6', 'C5', 'C4', 'C3', 'C2']);
  });

  test('completed tasks per week: S8 is the seven days up to now, its start excluded; open tasks never count', () => {
    const at = (days: number) => new Date(now.getTime() - days * 86400000).toISOString();
    const points = weeklyCompleted(
      [
        { completed: true, completed_at: at(1) },
        { completed: true, completed_at: at(7) },
        { completed: true, completed_at: at(8) },
        { completed: true, completed_at: at(60) },
        { completed: false, completed_at: at(1) },
      ],
      now,
    );
    expect(points.map((p) => p.week)).toEqual(['S1', 'S2', 'S3', 'S4', 'S5', 'S6', 'S7', 'S8']);
    // Exactly seven days ago belongs to S7.
    expect(points.map((p) => p.value)).toEqual([0, 0, 0, 0, 0, 0, 2, 1]);
  });

  test('labels', () => {
    expect(thousands(12_499)).toBe('$12k');
    expect(shortDay('2025-03-05')).toBe('5 mar 2025');
    expect(shortDay(null)).toBeNull();
  });
});

describe('phase editor list', () => {
  const stored = rowsFromPhases([
    { id: 'p2', icon: 'diseno', title: 'Diseño', color: '#7c3aed', position: 1 },
    { id: 'p1', icon: 'briefing', title: 'Brief', color: '#4f46e5', position: 0 },
  ]);

  test('adding refuses a second row of the same key and appends after the highest position', () => {
    expect(addEntry(stored, 'diseno')).toEqual(stored);
    const added = addEntry(stored, 'qa');
    expect(added.at(-1)).toEqual({ key: 'qa', title: 'Control de calidad', color: '#16a34a', position: 2 });
    expect(addEntry([], 'kickoff')[0].position).toBe(0);
  });

  test('the suggested template replaces the list; unknown types use otro', () => {
    const rows = suggestedRows('social_media');
    expect(rows.map((r) => [r.key, r.title, r.color, r.position])).toEqual([
      ['briefing', 'Briefing', '#4f46e5', 0],
      ['estrategia', 'Estrategia', '#0d9488', 1],
      ['contenido', 'Contenido', '#d97706', 2],
      ['revision_cliente', 'Revisión con cliente', '#0891b2', 3],
      ['publicacion', 'Publicación', '#2563eb', 4],
    ]);
    expect(rows.every((r) => r.id === undefined)).toBe(true);
    expect(suggestedRows('podcast').map((r) => r.key)).toEqual([
      'kickoff',
      'produccion',
      'revision_cliente',
      'entrega',
    ]);
  });

  test('moving renumbers; dropping on itself changes nothing', () => {
    const rows: EditorRow[] = suggestedRows('otro');
    expect(moveRow(rows, 3, 0).map((r) => [r.key, r.position])).toEqual([
      ['entrega', 0],
      ['kickoff', 1],
      ['produccion', 2],
      ['revision_cliente', 3],
    ]);
    expect(moveRow(rows, 2, 2)).toEqual(rows);
    expect(removeRow(rows, 1).map((r) => r.key)).toEqual(['kickoff', 'revision_cliente', 'entrega']);
  });

  test.each([
    [[], 0, 0, 'Sin etapas activas'],
    [['completada', 'en_progreso', 'pendiente'], 50, 1, 'En progreso · F1'],
    [['completada', 'completada'], 100, 2, 'Proyecto completado'],
    [['completada', 'pendiente', 'pendiente'], 33, 1, 'Sin etapas activas'],
    [['en_progreso', 'pendiente'], 25, 0, 'En progreso · F0'],
  ])('strip summary of %j', (statuses, percent, completed, line) => {
    const phases = statuses.map((status, i) => ({ title: `F${i}`, status, position: i }));
    expect(stripSummary(phases)).toEqual({ percent, completed, total: statuses.length, statusLine: line });
  });
});

describe('project form', () => {
  test('a new project: trimmed name, empty texts and dates as null, budget 0 when empty', () => {
    const values = { ...EMPTY_FORM, name: '  Web nueva  ', description: '   ' };
    expect(fieldsFromForm(values, true)).toEqual({
      name: 'Web nueva',
      description: null,
      client_id: null,
      status: 'activo',
      type: 'otro',
      budget: 0,
      start_date: null,
      due_date: null,
    });
  });

  test('without the budget right the budget is left out, so a stored one survives an edit', () => {
    const values = formFromProject({
      name: 'P',
      description: null,
      type: 'web',
      status: 'pausado',
      client_id: 'k',
      budget: 5000,
      start_date: '2025-01-02',
      due_date: null,
    });
    expect(values.budget).toBe('5000');
    expect(fieldsFromForm(values, false)).not.toHaveProperty('budget');
    expect(fieldsFromForm(values, true).budget).toBe(5000);
  });

  test("an edit sends the description only when changed in the form, so the page's formatting survives", () => {
    const stored = {
      name: 'P',
      description: '<p>Alcance <strong>total</strong></p><ul><li>Web</li></ul>',
      type: 'web',
      status: 'activo',
      client_id: null,
      budget: 0,
      start_date: null,
      due_date: null,
    };
    const opening = formFromProject(stored);
    expect(opening.description).toBe('Alcance total\nWeb');
    expect(fieldsFromForm({ ...opening, name: 'Q' }, false, opening)).not.toHaveProperty('description');
    expect(fieldsFromForm({ ...opening, description: 'Otro' }, false, opening).description).toBe('Otro');
    expect(fieldsFromForm(opening, false).description).toBe('Alcance total\nWeb');
  });

  test.each([
    [null, '', ''],
    ['Línea uno\n2 < 3 & 4', 'Línea uno\n2 < 3 & 4', '<p>Línea uno</p><p>2 &lt; 3 &amp; 4</p>'],
    ['<p>Uno</p><p>Dos&nbsp;y&amp;tres</p>', 'Uno\nDos y&tres', '<p>Uno</p><p>Dos&nbsp;y&amp;tres</p>'],
  ])('description %j reads as text %j and as editor HTML %j', (stored, text, html) => {
    expect(descriptionText(stored)).toBe(text);
    expect(descriptionHtml(stored)).toBe(html);
  });

  test.each([
    ['', 0],
    ['1200.5', 1200.5],
    ['-1', null],
    ['abc', null],
  ])('budget %j reads as %j', (text, value) => {
    expect(parseBudget(text)).toBe(value);
  });

  test('ready only with a name and, when shown, a valid budget', () => {
    expect(formReady({ ...EMPTY_FORM, name: '  ' }, true)).toBe(false);
    expect(formReady({ ...EMPTY_FORM, name: 'X', budget: '-3' }, true)).toBe(false);
    expect(formReady({ ...EMPTY_FORM, name: 'X', budget: '-3' }, false)).toBe(true);
  });
});
