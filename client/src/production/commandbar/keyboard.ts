/** The highlighted row after an arrow key: one step, stopping at the ends of the list. */
export function moveHighlight(current: number, step: 1 | -1, count: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, current + step));
}
