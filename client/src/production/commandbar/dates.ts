// Dates taken out of a command: which expressions set the start and which the due value, and what
// is left of the text once they are cut out.

import { recogniseDates, type DateHit, type Moment } from './recognise';
import { collapse, normalise, normaliseMapped } from './text';

export interface TakenDates {
  start: string | null;
  due: string | null;
  /** The text with the date expressions (and one trailing connector) cut out, collapsed. */
  text: string;
}

export type Recogniser = (text: string, now: Date) => DateHit[];

const pad = (n: number) => String(n).padStart(2, '0');

/** A moment as the local day string the records keep: "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM". */
export function momentValue(m: Moment): string {
  const day = `${m.year}-${pad(m.month)}-${pad(m.day)}`;
  return m.hour === null ? day : `${day}T${pad(m.hour)}:${pad(m.minute)}`;
}

const START_WORD = /(?:^|[^\p{L}\p{N}])(?:desde|inicia|empieza|comienza|a partir(?: de)?)\s+$/u;
const PASADO_MANANA = /(?<![\p{L}\p{N}])pasado\s+manana(?![\p{L}\p{N}])/u;
// Longest first, so that "antes del" is not read as "del".
const CONNECTORS = [
  'antes del',
  'antes de',
  'despues del',
  'despues de',
  'a las',
  'a la',
  'para',
  'hasta',
  'sobre',
  'los',
  'las',
  'del',
  'el',
  'la',
  'de',
  'en',
  'a',
];
const TRAILING_CONNECTOR = new RegExp(`(?:^|\\s)(?:${CONNECTORS.join('|')})$`, 'u');
// A start word cannot stand at the end of a title once its date is gone.
const TRAILING_START_WORD = /(?:^|\s)(?:desde|inicia|empieza|comienza|a partir(?: de)?)$/u;

function cutTrailing(text: string, pattern: RegExp): string {
  const { text: n, origin } = normaliseMapped(text);
  const m = pattern.exec(n);
  return m ? text.slice(0, origin[m.index]) : text;
}

interface Span {
  index: number;
  length: number;
  apply(dates: { start: string | null; due: string | null }): void;
}

function dayAfterTomorrow(now: Date): string {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 2);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** Finds the dates of `rest` (`now` is the reference) and cuts them out. */
export function takeDates(rest: string, now: Date, recognise: Recogniser = recogniseDates): TakenDates {
  const spans: Span[] = [];
  const { text: n, origin } = normaliseMapped(rest);

  const pm = PASADO_MANANA.exec(n);
  let reserved: [number, number] | null = null;
  if (pm) {
    const index = origin[pm.index];
    const end = origin[pm.index + pm[0].length];
    reserved = [index, end];
    const due = dayAfterTomorrow(now);
    spans.push({ index, length: end - index, apply: (d) => (d.due = due) });
  }

  for (const hit of recognise(rest, now)) {
    const end = hit.index + hit.length;
    if (reserved && hit.index < reserved[1] && end > reserved[0]) continue;
    const before = normalise(rest.slice(0, hit.index)).slice(-12);
    const isStart = START_WORD.test(before);
    spans.push({
      index: hit.index,
      length: hit.length,
      apply: (d) => {
        if (hit.end) {
          d.start = momentValue(hit.start);
          d.due = momentValue(hit.end);
        } else if (isStart) d.start = momentValue(hit.start);
        else d.due = momentValue(hit.start);
      },
    });
  }

  spans.sort((a, b) => a.index - b.index);
  const dates = { start: null as string | null, due: null as string | null };
  for (const s of spans) s.apply(dates);

  let text = rest;
  for (const s of [...spans].reverse()) text = `${text.slice(0, s.index)} ${text.slice(s.index + s.length)}`;
  text = collapse(text);
  if (spans.length > 0) {
    text = collapse(cutTrailing(text, TRAILING_CONNECTOR));
    text = collapse(cutTrailing(text, TRAILING_START_WORD));
  }
  return { ...dates, text };
}
