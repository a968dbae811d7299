import { describe, expect, it } from 'vitest';
import {
  actionBadge,
  actionSentence,
  actorName,
  detailFields,
  fieldLabel,
  idText,
  mainDetail,
  moduleColumn,
  valueForm,
  type LogEntry,
} from './logs';

const entry = (over: Partial<LogEntry>): LogEntry => ({
  id: 'e1',
  created_at: '2025-01-01T00:00:00Z',
  user_name: null,
  user_email: null,
  user_avatar: null,
  action: 'INSERT',
  table_name: 'tasks',
  record_id: null,
  details: {},
  size_bytes: 0,
  ...over,
});

describe('badges', () => {
  it.each([
    ['INSERT', 'tasks', 'Alta de tarea', '#059669'],
    ['UPDATE', 'board_columns', 'Cambio en columna', '#2563eb'],
    ['DELETE', 'memberships', 'Baja de membresía', '#dc2626'],
    ['LOGIN', 'auth', 'Inicio de sesión', '#7c3aed'],
    ['UPDATE', 'Brief_Templates', 'Cambio en brief_templates', '#2563eb'],
    ['view', 'memberships', 'VIEW memberships', '#4b5563'],
  ])('%s on %s', (action, table, label, color) => {
    expect(actionBadge(action, table)).toMatchObject({ label, color });
  });

  it('capitalises the module column', () => {
    expect(moduleColumn('tasks')).toBe('Tasks');
    expect(moduleColumn(null)).toBe('');
  });
});

describe('main detail and names', () => {
  it.each([
    [{ description: 'Logo', name: 'N' }, 'r1', 'Logo'],
    [{ descripción: 'Desc', title: 'T' }, 'r1', 'Desc'],
    [{ name: '', title: 'Tarea' }, 'r1', 'Tarea'],
    [{ email: 'a@b.c', file_name: 'f' }, 'r1', 'a@b.c'],
    [{ other: 1 }, 'r1', 'r1'],
    [null, null, '-'],
  ])('%j', (details, record, want) => {
    expect(mainDetail({ details, record_id: record })).toBe(want);
  });

  it.each([
    [{ user_name: 'Ana', user_email: 'ana@x.y' }, 'Ana'],
    [{ user_name: null, user_email: 'ana@x.y' }, 'ana'],
    [{ user_name: null, user_email: null }, 'System'],
  ])('actor %j', (who, want) => expect(actorName(who)).toBe(want));

  it('words the unfolded sentence with the badge label', () => {
    expect(actionSentence(entry({ user_email: 'ana@x.y', action: 'DELETE', table_name: 'clients' }))).toBe(
      'El usuario ana@x.y realizó una acción de tipo Baja de cliente en la base de datos de clients.',
    );
    expect(actionSentence(entry({ action: 'LOGIN', table_name: 'auth' }))).toBe(
      'El usuario Sistema realizó una acción de tipo Inicio de sesión en la base de datos de auth.',
    );
  });
});

describe('detail grid', () => {
  it('ranks the fields, drops id and objects, and labels them', () => {
    const fields = detailFields({
      id: 'x',
      company_id: 'c',
      created_at: '2025-01-01T00:00:00Z',
      status: 'activo',
      role: 'admin',
      brief: { a: 1 },
      labels: ['a'],
      name: 'N',
      description: 'Logo',
      wip_limit: null,
    });
    expect(fields.map(([k]) => k)).toEqual(['description', 'name', 'role', 'status', 'wip_limit', 'created_at', 'company_id']);
    expect(fields.map(([k]) => fieldLabel(k))).toEqual([
      'Descripción', 'Nombre', 'role', 'status', 'wip limit', 'Creado El', 'ID Empresa',
    ]);
  });

  it('matches labels in lower case', () => {
    expect(fieldLabel('Due_Date')).toBe('Fecha Límite');
  });

  it.each([
    [null, { kind: 'empty' }],
    ['', { kind: 'empty' }],
    ['0b6b3c1e-1f2a-4c3d-9e4f-5a6b7c8d9e0f', { kind: 'id', id: '0b6b3c1e-1f2a-4c3d-9e4f-5a6b7c8d9e0f' }],
    ['2025-03-01T10:00:00Z', { kind: 'time', iso: '2025-03-01T10:00:00Z' }],
    ['2025-03-01', { kind: 'text', text: '2025-03-01' }],
    [true, { kind: 'text', text: 'Sí' }],
    [false, { kind: 'text', text: 'No' }],
    [0, { kind: 'text', text: '0' }],
  ])('value %j', (v, want) => expect(valueForm(v)).toEqual(want));

  it('shows a resolved id with its first group, else the id', () => {
    const id = '0b6b3c1e-1f2a-4c3d-9e4f-5a6b7c8d9e0f';
    expect(idText(id, 'Alfa')).toBe('Alfa 0b6b3c1e...');
    expect(idText(id, null)).toBe(id);
  });
});
