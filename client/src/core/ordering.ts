// Ordering keys among siblings (board cards, wall column items): numbers with fractional
// midpoints, so that a move writes one row.

/** Position between neighbours a (before) and b (after): 1 alone, one past an end, else the midpoint. */
export function positionBetween(a: number | undefined, b: number | undefined): number {
  if (a === undefined && b === undefined) return 1;
  if (a === undefined) return b! - 1;
  if (b === undefined) return a + 1;
  return (a + b) / 2;
}
