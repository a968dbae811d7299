export interface UndoEntry {
  label: string;
  undo: () => Promise<void> | void;
}

export const UNDO_LIMIT = 20;

/** Newest last; pushing past the limit drops the oldest. */
export function pushUndo(stack: UndoEntry[], entry: UndoEntry): UndoEntry[] {
  const next = [...stack, entry];
  return next.length > UNDO_LIMIT ? next.slice(next.length - UNDO_LIMIT) : next;
}

export function popUndo(stack: UndoEntry[]): [UndoEntry | undefined, UndoEntry[]] {
  return [stack.at(-1), stack.slice(0, -1)];
}

/** Ctrl/Cmd-Z without Shift, and not while typing. */
export function isUndoKey(event: KeyboardEvent): boolean {
  if (!(event.ctrlKey || event.metaKey) || event.shiftKey || event.key.toLowerCase() !== 'z') return false;
  const target = event.target as HTMLElement | null;
  if (!target) return true;
  const tag = target.tagName;
  return !(tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable);
}
