// The rows the bar shows for a text: quick actions, commands, the creation row, or search results.

import { parseDateish } from '../../ui';
import { projectStatusOf, projectTypeOf } from '../records';
import type { CommandData } from './api';
import type { ParseResult } from './parse';
import { normalise } from './text';

export type RowAction =
  { type: 'text'; text: string } | { type: 'navigate'; to: string } | { type: 'create' };

export type RowIcon = 'task' | 'project' | 'client' | 'template' | 'navigate' | 'command' | 'create' | 'done';

export interface Row {
  key: string;
  icon: RowIcon;
  /** The icon's colour: a project's status, a completed task's green. */
  color?: string;
  label: string;
  subtitle?: string;
  hint?: string;
  action: RowAction;
}

export interface Section {
  title: string;
  rows: Row[];
}

export interface NavigationEntry {
  path: string;
  label: string;
}

export interface RowContext {
  data: Pick<CommandData, 'tasks' | 'projects' | 'clients' | 'templates'> | undefined;
  /** The side bar's entries the user may see. */
  navigation: readonly NavigationEntry[];
  can(capability: string): boolean;
  /** Managers create projects and clients; others are offered tasks only. */
  mayCreateRecords: boolean;
}

export const EXAMPLE_LINE =
  'Ej. «tarea Llamar a Marca mañana 10am @Tobel», «proyecto Web para Acme», «cliente Nueva SA».';

const MONTHS = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];

/** "5 mar", with ", HH:MM" when the value holds a time other than 00:00; other text unchanged. */
export function subtitleDate(value: string): string {
  const date = /^\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2})?$/.test(value) ? parseDateish(value) : null;
  if (!date) return value;
  const time = value.slice(11, 16);
  return `${date.getDate()} ${MONTHS[date.getMonth()]}${time && time !== '00:00' ? `, ${time}` : ''}`;
}

const CREATIONS = [
  { kind: 'task', label: 'Nueva tarea', hint: '/tarea' },
  { kind: 'project', label: 'Nuevo proyecto', hint: '/proyecto' },
  { kind: 'client', label: 'Nuevo cliente', hint: '/cliente' },
] as const;

const join = (parts: (string | false | null | undefined)[], separator: string) =>
  parts.filter((p): p is string => !!p).join(separator);

function creationRow(result: ParseResult): Row | null {
  switch (result.kind) {
    case 'create_task': {
      const given =
        result.title ||
        result.start ||
        result.due ||
        result.assigneeIds.length ||
        result.client ||
        result.project;
      return {
        key: 'create',
        icon: 'create',
        label: `Crear tarea: ${result.title || '…'}`,
        hint: 'Enter',
        subtitle: join(
          [
            result.start && `Inicio ${subtitleDate(result.start)}`,
            result.due && `${result.start ? 'Fin' : 'Para'} ${subtitleDate(result.due)}`,
            result.assigneeIds.length > 0 && `${result.assigneeIds.length} asignado(s)`,
            result.client && `· ${result.client.name}`,
            result.project && `· ${result.project.name}`,
          ],
          '  ',
        ),
        action: given ? { type: 'create' } : { type: 'text', text: '/tarea ' },
      };
    }
    case 'create_project': {
      const given = result.name || result.client || result.start || result.due;
      return {
        key: 'create',
        icon: 'create',
        label: `Crear proyecto: ${result.name || '…'}`,
        hint: 'Enter',
        subtitle: join(
          [
            result.client && `Cliente ${result.client.name}`,
            result.due && `Entrega ${subtitleDate(result.due)}`,
          ],
          '  ',
        ),
        action: given ? { type: 'create' } : { type: 'text', text: '/proyecto ' },
      };
    }
    case 'create_client': {
      const given = result.name || result.email || result.phone;
      return {
        key: 'create',
        icon: 'create',
        label: `Crear cliente: ${result.name || '…'}`,
        hint: 'Enter',
        subtitle: join([result.email, result.phone], '  '),
        action: given ? { type: 'create' } : { type: 'text', text: '/cliente ' },
      };
    }
    default:
      return null;
  }
}

function searchSections(query: string, ctx: RowContext): Section[] {
  const q = normalise(query).trim();
  const matches = (name: string | null | undefined) => normalise(name ?? '').includes(q);
  const data = ctx.data;
  const projectName = new Map(data?.projects.map((p) => [p.id, p.name]));
  const clientName = new Map(data?.clients.map((c) => [c.id, c.name]));
  const pick = <T>(
    list: readonly T[] | undefined,
    allowed: boolean,
    name: (t: T) => string,
    limit: number,
  ) => (allowed && list ? list.filter((item) => matches(name(item))).slice(0, limit) : []);

  const sections: Section[] = [
    {
      title: 'Tareas',
      rows: pick(data?.tasks, ctx.can('tasks.view'), (t) => t.title, 6).map((t) => ({
        key: `task:${t.id}`,
        icon: t.completed ? 'done' : 'task',
        color: t.completed ? '#16a34a' : undefined,
        label: t.title,
        subtitle: join(
          [
            t.project_id && projectName.get(t.project_id),
            t.client_id && clientName.get(t.client_id),
            t.due_date && subtitleDate(t.due_date),
          ],
          ' · ',
        ),
        action: { type: 'navigate', to: t.project_id ? `/proyectos/${t.project_id}` : '/tareas' },
      })),
    },
    {
      title: 'Proyectos',
      rows: pick(data?.projects, ctx.can('projects.view'), (p) => p.name, 5).map((p) => ({
        key: `project:${p.id}`,
        icon: 'project',
        color: projectStatusOf(p.status).dot,
        label: p.name,
        subtitle: join(
          [
            projectStatusOf(p.status).label,
            projectTypeOf(p.type).label,
            p.client_id && clientName.get(p.client_id),
          ],
          ' · ',
        ),
        action: { type: 'navigate', to: `/proyectos/${p.id}` },
      })),
    },
    {
      title: 'Clientes',
      rows: pick(data?.clients, ctx.can('clients.view'), (c) => c.name, 5).map((c) => ({
        key: `client:${c.id}`,
        icon: 'client',
        label: c.name,
        subtitle: c.contact_email ?? undefined,
        action: { type: 'navigate', to: `/clientes/${c.id}` },
      })),
    },
    {
      title: 'Briefs y plantillas',
      rows: pick(data?.templates, true, (t) => t.name, 4).map((t) => ({
        key: `template:${t.id}`,
        icon: 'template',
        label: t.name,
        subtitle: 'Plantilla de brief',
        action: { type: 'navigate', to: '/proyectos' },
      })),
    },
    {
      title: 'Navegar',
      rows: ctx.navigation
        .filter((e) => matches(e.label))
        .map((e) => ({
          key: `nav:${e.path}`,
          icon: 'navigate',
          label: e.label,
          subtitle: 'Ir a',
          action: { type: 'navigate', to: e.path },
        })),
    },
  ];
  return sections.filter((s) => s.rows.length > 0);
}

/** The sections for `text` (as typed) and its reading; an empty list means "no results". */
export function sectionsFor(text: string, result: ParseResult, ctx: RowContext): Section[] {
  const creations = CREATIONS.filter((c) => c.kind === 'task' || ctx.mayCreateRecords);
  const trimmed = text.trim();
  if (trimmed === '') {
    return [
      {
        title: 'Acciones rápidas',
        rows: creations.map((c) => ({
          key: `quick:${c.kind}`,
          icon: c.kind,
          label: c.label,
          action: { type: 'text', text: `${c.hint} ` },
        })),
      },
    ];
  }
  const typedCommand = text.trimStart();
  if (typedCommand.startsWith('/') && !/\s/.test(typedCommand)) {
    const typed = normalise(typedCommand.slice(1));
    const commands = [...creations, { kind: 'navigate', label: 'Ir a…', hint: '/ir' } as const];
    const rows: Row[] = commands
      .filter((c) => c.hint.slice(1).includes(typed))
      .map((c) => ({
        key: `command:${c.hint}`,
        icon: 'command',
        label: c.label,
        hint: c.hint,
        action: { type: 'text', text: `${c.hint} ` },
      }));
    return rows.length > 0 ? [{ title: 'Comandos', rows }] : [];
  }
  const create = creationRow(result);
  if (create) return [{ title: 'Crear', rows: [create] }];
  return searchSections(result.kind === 'navigate' ? result.label : trimmed, ctx);
}

/** Every row of the sections, in the order the keyboard walks them. */
export const allRows = (sections: readonly Section[]): Row[] => sections.flatMap((s) => s.rows);
