// Reading commands, against a fixed Wednesday 4 March 2026, 09:30, in a zone west of UTC.
import { afterAll, describe, expect, it } from 'vitest';
import { takeDates } from './dates';
import { readIntent } from './intent';
import { parseCommand, type ParseContext } from './parse';

const previousZone = process.env.TZ;
process.env.TZ = 'America/Mexico_City';
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});

const now = () => new Date(2026, 2, 4, 9, 30);

const ctx = (): ParseContext => ({
  now: now(),
  mayCreateRecords: true,
  members: [
    { id: 'u-tob', full_name: 'Tobel Ruiz' },
    { id: 'u-ana', full_name: 'Ana Ruiz' },
  ],
  clients: [
    { id: 'c-acme', name: 'Acme' },
    { id: 'c-casa', name: 'Casa para Todos' },
  ],
  projects: [{ id: 'p-web', name: 'Web Acme' }],
});

describe('intent', () => {
  it.each([
    ['/tarea Llamar', 'task', 'Llamar'],
    ['/TASK   Llamar', 'task', 'Llamar'],
    ['/proyecto  para Acme', 'project', 'para Acme'],
    ['/client Nueva SA', 'client', 'Nueva SA'],
    ['/ir proy', 'navigate', 'proy'],
    ['/abrir', 'navigate', ''],
    ['/tareas', 'search', '/tareas'],
    ['crear tarea: Revisar   copy', 'task', 'Revisar copy'],
    ['Nueva tarea Revisar', 'task', 'Revisar'],
    ['to-do algo', 'task', 'algo'],
    ['pendiente: algo', 'task', 'algo'],
    ['agregar proyecto Web', 'project', 'Web'],
    ['nuevo cliente Nueva SA', 'client', 'Nueva SA'],
    ['ir a clientes', 'navigate', 'clientes'],
    ['ve a notas', 'navigate', 'notas'],
    ['Diseñar logo', 'task', 'Diseñar logo'],
    ['seguimiento a Acme', 'task', 'seguimiento a Acme'],
    ['llamarada', 'search', 'llamarada'],
    ['tareas de hoy', 'search', 'tareas de hoy'],
    ['  Acme  ', 'search', 'Acme'],
  ])('%j reads as %s', (text, kind, rest) => {
    expect(readIntent(text)).toEqual({ kind, rest });
  });

  it.each(['/proyecto Web', 'proyecto Web', '/cliente Nueva SA', 'nuevo cliente Nueva SA'])(
    '%j is a search for someone who may not create projects or clients',
    (text) => {
      expect(readIntent(text, false)).toEqual({ kind: 'search', rest: text });
    },
  );
});

describe('dates', () => {
  it.each([
    ['Llamar hoy', null, '2026-03-04', 'Llamar'],
    ['Llamar mañana', null, '2026-03-05', 'Llamar'],
    ['Llamar pasado mañana', null, '2026-03-06', 'Llamar'],
    ['Llamar pasado manana', null, '2026-03-06', 'Llamar'],
    ['Llamar ahora', null, '2026-03-04T09:30', 'Llamar'],
    ['Llamar esta mañana', null, '2026-03-04T06:00', 'Llamar'],
    ['Llamar esta noche', null, '2026-03-04T22:00', 'Llamar'],
    ['Llamar a mediodía', null, '2026-03-04T12:00', 'Llamar'],
    ['Llamar el viernes', null, '2026-03-06', 'Llamar'],
    ['Llamar el próximo martes', null, '2026-03-10', 'Llamar'],
    ['Entrega el 5 de marzo', null, '2026-03-05', 'Entrega'],
    ['Entrega 5 mar 2027', null, '2027-03-05', 'Entrega'],
    ['Entrega el 5/3', null, '2026-03-05', 'Entrega'],
    ['Entrega 20/4/2026', null, '2026-04-20', 'Entrega'],
    ['Llamar a las 10', null, '2026-03-04T10:00', 'Llamar'],
    ['Llamar mañana 10am', null, '2026-03-05T10:00', 'Llamar'],
    ['Llamar mañana a las 4:30 pm', null, '2026-03-05T16:30', 'Llamar'],
    ['Feria del 5 al 8 de marzo', '2026-03-05', '2026-03-08', 'Feria'],
    ['Feria 5 al 8 de marzo', '2026-03-05', '2026-03-08', 'Feria'],
    ['Junta de 10 a 12', '2026-03-04T10:00', '2026-03-04T12:00', 'Junta'],
    ['Revisar en 3 días', null, '2026-03-07', 'Revisar'],
    ['Revisar dentro de una semana', null, '2026-03-11', 'Revisar'],
    ['Revisar dentro de media hora', null, '2026-03-04T10:00', 'Revisar'],
    ['Campaña desde 5 de marzo', '2026-03-05', null, 'Campaña'],
    ['Campaña desde el 5 de marzo', null, '2026-03-05', 'Campaña'],
    ['Campaña a partir de mañana', '2026-03-05', null, 'Campaña'],
    ['Campaña el 20 de marzo, mejor el 22 de marzo', null, '2026-03-22', 'Campaña el , mejor'],
    ['Escribir a 2 clientes', null, null, 'Escribir a 2 clientes'],
    ['Reunión antes del viernes', null, '2026-03-06', 'Reunión'],
    ['Llamar a Marca', null, null, 'Llamar a Marca'],
  ])('%j gives start %s, due %s and %j', (text, start, due, rest) => {
    expect(takeDates(text, now())).toEqual({ start, due, text: rest });
  });
});

describe('commands', () => {
  it('reads a task with a date, a time and a member', () => {
    expect(parseCommand('tarea Llamar a Marca mañana 10am @Tobel', ctx())).toMatchObject({
      kind: 'create_task',
      title: 'Llamar a Marca',
      due: '2026-03-05T10:00',
      assigneeIds: ['u-tob'],
    });
    expect(parseCommand('/tarea Llamar @ana @tob', ctx())).toMatchObject({
      title: 'Llamar',
      assigneeIds: ['u-ana', 'u-tob'],
    });
  });

  it('keeps a token that names nobody, and reads "#" clients (the last wins)', () => {
    expect(parseCommand('/tarea Revisar @Zoe #acme #casa', ctx())).toMatchObject({
      title: 'Revisar @Zoe',
      client: { id: 'c-casa' },
      assigneeIds: [],
    });
  });

  it('reads trailing client and project phrases', () => {
    expect(parseCommand('llamar a Tobel mañana para Acme', ctx())).toMatchObject({
      kind: 'create_task',
      title: 'llamar a Tobel',
      due: '2026-03-05',
      client: { id: 'c-acme', name: 'Acme' },
    });
    expect(parseCommand('/tarea Banner en el proyecto web para el cliente acme', ctx())).toMatchObject({
      title: 'Banner',
      client: { id: 'c-acme' },
      project: { id: 'p-web', name: 'Web Acme' },
    });
    expect(parseCommand('/tarea Cartel para Casa para Todos', ctx())).toMatchObject({
      title: 'Cartel',
      client: { id: 'c-casa' },
    });
    // A name that matches nothing stays in the title.
    expect(parseCommand('/tarea Cartel para Zeta en Marte', ctx())).toMatchObject({
      title: 'Cartel para Zeta en Marte',
      client: null,
      project: null,
    });
  });

  it('falls back to the whole rest when nothing is left for the title', () => {
    expect(parseCommand('/tarea mañana', ctx())).toMatchObject({ title: 'mañana', due: '2026-03-05' });
  });

  it('reads projects: trailing client, no project phrase, dates', () => {
    expect(parseCommand('proyecto Web para Acme', ctx())).toEqual({
      kind: 'create_project',
      name: 'Web',
      client: { id: 'c-acme', name: 'Acme' },
      start: null,
      due: null,
    });
    expect(parseCommand('proyecto Web para Beta', ctx())).toMatchObject({
      name: 'Web para Beta',
      client: null,
    });
    expect(parseCommand('/proyecto Lanzamiento #acme en Web el 20 de marzo', ctx())).toMatchObject({
      name: 'Lanzamiento en Web',
      client: { id: 'c-acme' },
      due: '2026-03-20',
    });
  });

  it('reads a client with e-mail and phone', () => {
    expect(parseCommand('cliente Nueva SA ventas@nueva.com.mx +52 (55) 1234-5678', ctx())).toEqual({
      kind: 'create_client',
      name: 'Nueva SA',
      email: 'ventas@nueva.com.mx',
      phone: '+52 (55) 1234-5678',
    });
    expect(parseCommand('/cliente Estudio 12', ctx())).toEqual({
      kind: 'create_client',
      name: 'Estudio 12',
      email: null,
      phone: null,
    });
  });

  it('reads searches and navigation', () => {
    expect(parseCommand('acme', ctx())).toEqual({ kind: 'search', query: 'acme' });
    expect(parseCommand('ir a proyectos', ctx())).toEqual({ kind: 'navigate', label: 'proyectos' });
  });
});
