// The typed text read as one result: a search, a navigation, or a record to create.

import { takeDates, type Recogniser } from './dates';
import { readIntent } from './intent';
import { CLIENT_PHRASE, PROJECT_PHRASE, takeTokens, takeTrailing } from './lookup';
import { recogniseDates } from './recognise';
import { collapse } from './text';

interface Named {
  id: string;
  name: string;
}

export interface ParseContext {
  members: readonly { id: string; full_name: string | null }[];
  clients: readonly Named[];
  projects: readonly Named[];
  now: Date;
  /** Managers only: whether project and client commands are read as such. */
  mayCreateRecords: boolean;
  recognise?: Recogniser;
}

export type ParseResult =
  | { kind: 'search'; query: string }
  | { kind: 'navigate'; label: string }
  | {
      kind: 'create_task';
      title: string;
      start: string | null;
      due: string | null;
      assigneeIds: string[];
      client: Named | null;
      project: Named | null;
    }
  | { kind: 'create_project'; name: string; client: Named | null; start: string | null; due: string | null }
  | { kind: 'create_client'; name: string; email: string | null; phone: string | null };

const memberName = (m: { full_name: string | null }) => m.full_name;
const nameOf = (c: Named) => c.name;

const EMAIL = /[\p{L}\p{N}._+-]+@[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)+/u;
const PHONE = /\+?\d[\d\s()-]{6,}\d/;

function takeFirst(text: string, pattern: RegExp): { text: string; value: string | null } {
  const m = pattern.exec(text);
  if (!m) return { text, value: null };
  return { text: `${text.slice(0, m.index)} ${text.slice(m.index + m[0].length)}`, value: m[0] };
}

export function parseCommand(input: string, ctx: ParseContext): ParseResult {
  const { kind, rest } = readIntent(input, ctx.mayCreateRecords);
  const recognise = ctx.recognise ?? recogniseDates;
  switch (kind) {
    case 'search':
      return { kind: 'search', query: rest };
    case 'navigate':
      return { kind: 'navigate', label: rest };
    case 'task': {
      const dates = takeDates(rest, ctx.now, recognise);
      const tokens = takeTokens(dates.text, ctx.members, memberName, ctx.clients, nameOf);
      const byClient = takeTrailing(tokens.text, CLIENT_PHRASE, ctx.clients, nameOf);
      const byProject = takeTrailing(byClient.text, PROJECT_PHRASE, ctx.projects, nameOf);
      return {
        kind: 'create_task',
        title: collapse(byProject.text) || collapse(rest),
        start: dates.start,
        due: dates.due,
        assigneeIds: tokens.members.map((m) => m.id),
        client: tokens.client ?? byClient.item,
        project: byProject.item,
      };
    }
    case 'project': {
      const dates = takeDates(rest, ctx.now, recognise);
      const byClient = takeTrailing(dates.text, CLIENT_PHRASE, ctx.clients, nameOf);
      const tokens = takeTokens(byClient.text, ctx.members, memberName, ctx.clients, nameOf);
      return {
        kind: 'create_project',
        name: collapse(tokens.text) || collapse(rest),
        client: byClient.item ?? tokens.client,
        start: dates.start,
        due: dates.due,
      };
    }
    case 'client': {
      const email = takeFirst(rest, EMAIL);
      const phone = takeFirst(email.text, PHONE);
      return {
        kind: 'create_client',
        name: collapse(phone.text),
        email: email.value,
        phone: phone.value?.trim() ?? null,
      };
    }
  }
}
