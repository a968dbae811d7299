// The date recogniser: chrono-node's Spanish grammar, with our own parsers and refiners for what it
// reads wrongly or misses (day ranges, time ranges, "media" in durations, "esta mañana", and counts
// such as "a 2 clientes" that are not clock times).

import { es, type ParsedComponents, type ParsedResult, type Parser, type Refiner } from 'chrono-node';
import { normalise } from './text';

/** A local moment; `hour` is null when the text gave no time of day. */
export interface Moment {
  year: number;
  month: number;
  day: number;
  hour: number | null;
  minute: number;
}

export interface DateHit {
  index: number;
  length: number;
  start: Moment;
  end?: Moment;
}

const MONTHS: Record<string, number> = {
  enero: 1,
  ene: 1,
  febrero: 2,
  feb: 2,
  marzo: 3,
  mar: 3,
  abril: 4,
  abr: 4,
  mayo: 5,
  may: 5,
  junio: 6,
  jun: 6,
  julio: 7,
  jul: 7,
  agosto: 8,
  ago: 8,
  septiembre: 9,
  setiembre: 9,
  sep: 9,
  sept: 9,
  set: 9,
  octubre: 10,
  oct: 10,
  noviembre: 11,
  nov: 11,
  diciembre: 12,
  dic: 12,
};
const MONTH_NAMES = Object.keys(MONTHS)
  .sort((a, b) => b.length - a.length)
  .join('|');
const NOT_AFTER = '(?![\\p{L}\\p{N}])';
const NOT_BEFORE = '(?<![\\p{L}\\p{N}])';

/** "del 5 al 8 de marzo", "5 al 8 de marzo [de 2026]": whole days, not clock times. */
const dayRange: Parser = {
  pattern: () =>
    new RegExp(
      `${NOT_BEFORE}(?:del?\\s+)?(\\d{1,2})\\s+al?\\s+(\\d{1,2})\\s+(?:de\\s+)?(${MONTH_NAMES})\\.?(?:\\s+(?:de\\s+|del\\s+)?(\\d{4}))?${NOT_AFTER}`,
      'iu',
    ),
  extract: (context, match) => {
    const month = MONTHS[normalise(match[3])];
    const from = Number(match[1]);
    const to = Number(match[2]);
    if (from < 1 || to > 31 || from > to) return null;
    let year = match[4] ? Number(match[4]) : context.refDate.getFullYear();
    // Like chrono's forward dates: a range already over this year means next year's.
    if (!match[4] && new Date(year, month - 1, to) < startOfDay(context.refDate)) year += 1;
    const start = { year, month, day: from };
    const end = { year, month, day: to };
    const result = context.createParsingResult(match.index ?? 0, match[0]);
    result.start = context.createParsingComponents(start);
    result.end = context.createParsingComponents(end);
    return result;
  },
};

/** "de 10 a 12", "de las 9:30 a las 11 pm". */
const timeRange: Parser = {
  pattern: () =>
    new RegExp(
      `${NOT_BEFORE}de\\s+(?:las?\\s+)?(\\d{1,2})(?::(\\d{2}))?\\s*(am|pm)?\\s+a\\s+(?:las?\\s+)?(\\d{1,2})(?::(\\d{2}))?\\s*(am|pm)?${NOT_AFTER}`,
      'iu',
    ),
  extract: (context, match) => {
    const clock = (h: string, m: string | undefined, meridiem: string | undefined) => {
      let hour = Number(h);
      if (meridiem?.toLowerCase() === 'pm' && hour < 12) hour += 12;
      if (meridiem?.toLowerCase() === 'am' && hour === 12) hour = 0;
      return { hour, minute: m ? Number(m) : 0 };
    };
    const from = clock(match[1], match[2], match[3] ?? match[6]);
    const to = clock(match[4], match[5], match[6]);
    if (from.hour > 23 || to.hour > 23 || from.minute > 59 || to.minute > 59) return null;
    const ref = context.refDate;
    const day = { year: ref.getFullYear(), month: ref.getMonth() + 1, day: ref.getDate() };
    const result = context.createParsingResult(match.index ?? 0, match[0]);
    result.start = context.createParsingComponents({ ...from });
    result.end = context.createParsingComponents({ ...to });
    for (const part of [result.start, result.end]) {
      part.imply('year', day.year).imply('month', day.month).imply('day', day.day);
    }
    return result;
  },
};

const HALF_MS: Record<string, number> = {
  segundo: 500,
  minuto: 30_000,
  hora: 1_800_000,
  dia: 43_200_000,
  semana: 302_400_000,
};

/** "dentro de media hora", "en media semana": half of one unit from now. */
const halfDuration: Parser = {
  pattern: () =>
    new RegExp(
      `${NOT_BEFORE}(?:en|por|durante|dentro\\s+de)\\s+media\\s+(segundo|minuto|hora|d[ií]a|semana|mes|año|ano)${NOT_AFTER}`,
      'iu',
    ),
  extract: (context, match) => {
    const unit = normalise(match[1]);
    const ref = context.refDate;
    const date =
      unit === 'mes'
        ? new Date(ref.getFullYear(), ref.getMonth(), ref.getDate() + 15, ref.getHours(), ref.getMinutes())
        : unit === 'ano'
          ? new Date(ref.getFullYear(), ref.getMonth() + 6, ref.getDate(), ref.getHours(), ref.getMinutes())
          : new Date(ref.getTime() + HALF_MS[unit]);
    const known = unit === 'segundo' || unit === 'minuto' || unit === 'hora';
    const components = context.createParsingComponents({
      year: date.getFullYear(),
      month: date.getMonth() + 1,
      day: date.getDate(),
    });
    if (known) components.assign('hour', date.getHours()).assign('minute', date.getMinutes());
    else components.imply('hour', date.getHours()).imply('minute', date.getMinutes());
    return components;
  },
};

/** A bare "a" and a number, without "las", ":" or am/pm, is a count ("a 2 clientes"), not a time. */
const dropBareCounts: Refiner = {
  refine: (_context, results) => results.filter((r) => !/^a\s+\d{1,4}$/.test(normalise(r.text).trim())),
};

const recogniser = (() => {
  const configuration = es.createCasualConfiguration(true);
  configuration.parsers.push(dayRange, timeRange, halfDuration);
  configuration.refiners.unshift(dropBareCounts);
  return new es.Chrono(configuration);
})();

function startOfDay(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

// Parts of the day stand for a time even though the words hold no number.
const DAY_PART = /(?:^|\s)(?:esta\s+manana|tarde|noche|mediodia|medianoche)$/;

function moment(c: ParsedComponents, text: string): Moment {
  const d = c.date();
  const timed = c.isCertain('hour') || DAY_PART.test(normalise(text).trim());
  return {
    year: d.getFullYear(),
    month: d.getMonth() + 1,
    day: d.getDate(),
    hour: timed ? d.getHours() : null,
    minute: timed ? d.getMinutes() : 0,
  };
}

function hit(r: ParsedResult, now: Date): DateHit {
  const start = moment(r.start, r.text);
  // "esta mañana" is this morning, even once it is past.
  if (/^esta\s+manana$/.test(normalise(r.text).trim())) {
    Object.assign(start, {
      year: now.getFullYear(),
      month: now.getMonth() + 1,
      day: now.getDate(),
      hour: 6,
      minute: 0,
    });
  }
  return {
    index: r.index,
    length: r.text.length,
    start,
    ...(r.end ? { end: moment(r.end, r.text) } : {}),
  };
}

/** Every date expression of `text`, in order, read against `now` and preferring future dates. */
export function recogniseDates(text: string, now: Date): DateHit[] {
  return recogniser
    .parse(text, now, { forwardDate: true })
    .map((r) => hit(r, now))
    .sort((a, b) => a.index - b.index);
}
