// How the interface reads. A read that fails makes its whole query fail: the cache (or the
// board's store) then keeps what it had and tries again later, instead of keeping data that
// looks empty. A row that is simply not there (an unknown id) is not a failure and reads as null.
//
// List reads go through `readAll`, which pages: a hosted backend caps how many rows one answer
// carries, and a workspace easily holds more tasks than that.

import type { PostgrestError } from '@supabase/supabase-js';

/** A read that the backend refused or could not answer. */
export class ReadError extends Error {
  readonly read: string;
  readonly code: string | null;
  constructor(read: string, error: Pick<PostgrestError, 'message'> & { code?: string | null }) {
    super(`${read}: ${error.message}`);
    this.name = 'ReadError';
    this.read = read;
    this.code = error.code ?? null;
  }
}

export interface Answer {
  data: unknown;
  error: (Pick<PostgrestError, 'message'> & { code?: string | null }) | null;
  count?: number | null;
}

/** The rows of a list answer; throws a `ReadError` when the read failed. */
export function rowsOf<T>(read: string, answer: Answer): T[] {
  if (answer.error) throw new ReadError(read, answer.error);
  return (Array.isArray(answer.data) ? answer.data : []) as T[];
}

/** The row of a single-row answer, null when there is none; throws when the read failed. */
export function rowOf<T>(read: string, answer: Answer): T | null {
  if (answer.error) throw new ReadError(read, answer.error);
  return (answer.data ?? null) as T | null;
}

/** Rows asked for per request; hosted backends answer at most this many by default. */
export const PAGE_SIZE = 1000;

interface Ranged {
  range(from: number, to: number): PromiseLike<Answer>;
}

/**
 * Every row of a list read, page by page. `build(counted)` makes the read afresh, with a stable
 * order; the first page also asks for the total, and the rest are fetched together. When the
 * backend answers fewer rows per page than asked, that smaller size is used for the rest.
 */
export async function readAll<T>(read: string, build: (counted: boolean) => Ranged): Promise<T[]> {
  const first = await build(true).range(0, PAGE_SIZE - 1);
  const out = rowsOf<T>(read, first);
  const total = typeof first.count === 'number' ? first.count : null;

  if (total === null) {
    // No total from this backend: go on one page at a time until a short page.
    let step = out.length;
    while (step === PAGE_SIZE) {
      const next = rowsOf<T>(read, await build(false).range(out.length, out.length + PAGE_SIZE - 1));
      out.push(...next);
      step = next.length;
    }
    return out;
  }
  if (out.length >= total || out.length === 0) return out;

  const step = out.length;
  const starts: number[] = [];
  for (let from = out.length; from < total; from += step) starts.push(from);
  const pages = await Promise.all(starts.map((from) => build(false).range(from, from + step - 1)));
  for (const page of pages) out.push(...rowsOf<T>(read, page));
  return out;
}

/** The select options of a `readAll` page: only the first asks for the total. */
export const counting = (counted: boolean) => (counted ? { count: 'exact' as const } : undefined);
