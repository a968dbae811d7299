// Subtask list rules: positions, the order after a toggle, and the progress bar.

interface Positioned {
  position: number;
}

export const nextSubtaskPosition = (list: readonly Positioned[]): number =>
  list.length === 0 ? 1 : list[list.length - 1]!.position + 1;

/** Flips one subtask; pending ones come before completed ones, each group in its old order. */
export function toggleSubtask<T extends { id: string; completed: boolean }>(list: readonly T[], id: string): T[] {
  const flipped = list.map((s) => (s.id === id ? { ...s, completed: !s.completed } : s));
  return [...flipped.filter((s) => !s.completed), ...flipped.filter((s) => s.completed)];
}

/** Done, total and the bar's percentage (rounded half up). */
export function subtaskProgress(list: readonly { completed: boolean }[]): { done: number; total: number; percent: number } {
  const total = list.length;
  const done = list.filter((s) => s.completed).length;
  return { done, total, percent: total === 0 ? 0 : Math.floor((200 * done + total) / (2 * total)) };
}

/** The title a rename saves, or null when nothing is to be written. */
export function renamed(typed: string, old: string): string | null {
  const title = typed.trim();
  return title && title !== old ? title : null;
}
