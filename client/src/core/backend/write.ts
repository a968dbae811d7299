// How the interface writes. Every write answers one result: null when it took effect, a
// `WriteFailure` otherwise. The screen shows "No se pudo…" for a failure and reloads the true
// state; it never throws for the caller to forget.
//
// The row rules refuse an update or delete silently (the statement succeeds and changes no row),
// so such writes ask their rows back and count "no row" as a failure too.

/** A failed write: the backend's message when it gave one. */
export interface WriteFailure {
  message: string | null;
}

export type WriteResult = WriteFailure | null;

interface ErrorLike {
  message?: string;
}

/** The failure of a backend error (logged for the console), or null for no error. */
export function failure(error: ErrorLike | null | undefined): WriteResult {
  if (!error) return null;
  console.error('Error de escritura:', error);
  return { message: error.message?.trim() || null };
}

/** An update or delete that answered no row was refused by the row rules (or the row is gone). */
export function changedRows(answer: { data: unknown[] | null; error: ErrorLike | null }): WriteResult {
  if (answer.error) return failure(answer.error);
  if (!answer.data || answer.data.length === 0) return failure({ message: '' });
  return null;
}

/** Awaits a write that asked its rows back (`.select('id')`): see `changedRows`. */
export const changed = async (
  write: PromiseLike<{ data: unknown[] | null; error: ErrorLike | null }>,
): Promise<WriteResult> => changedRows(await write);

/** Awaits an insert or a procedure call: only its error counts. */
export const succeeded = async (write: PromiseLike<{ error: ErrorLike | null }>): Promise<WriteResult> =>
  failure((await write).error);
