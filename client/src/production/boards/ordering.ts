// Card order inside a column and the fractional positions of moves.

import { positionBetween } from '../../core/ordering';

export { positionBetween };

export type SortMode = 'manual' | 'prioridad' | 'antiguedad';

export interface OrderedCard {
  id: string;
  column_id: string | null;
  position: number;
  pinned: boolean;
  created_at: string;
  labels: string[] | null;
  client_approved?: boolean | null;
}

/** Cards of one column as shown: label filter, sort mode, then pinned cards first (stable). */
export function cardsOfColumn<T extends OrderedCard>(
  tasks: T[],
  columnId: string,
  sort: SortMode,
  labelFilter: string | null,
  weight: (task: T) => number,
): T[] {
  const cards = tasks.filter(
    (t) => t.column_id === columnId && (labelFilter === null || (t.labels ?? []).includes(labelFilter)),
  );
  const byPosition = (a: T, b: T) => a.position - b.position;
  if (sort === 'manual') cards.sort(byPosition);
  else if (sort === 'prioridad') cards.sort((a, b) => weight(b) - weight(a) || byPosition(a, b));
  else cards.sort((a, b) => (a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : 0));
  return [...cards.filter((t) => t.pinned), ...cards.filter((t) => !t.pinned)];
}

export interface MovePlan {
  column_id: string;
  position: number;
  /** True when the move takes a client approval away. */
  clearApproval: boolean;
  /**
   * Set when no distinct position is left between the neighbours: the column's cards are then
   * renumbered, the card placed after `afterId` (or before `beforeId`).
   */
  renumber?: { afterId: string | null; beforeId: string | null };
}

/**
 * Where a card lands when dropped at `index` of the destination column as shown.
 * Returns null when the drop leaves it where it is.
 */
export function planMove<T extends OrderedCard>(
  card: T,
  shownDestination: T[],
  destinationColumnId: string,
  destinationRole: string | null,
  index: number,
): MovePlan | null {
  const others = shownDestination.filter((t) => t.id !== card.id);
  const at = Math.max(0, Math.min(index, others.length));
  if (card.column_id === destinationColumnId) {
    const current = shownDestination.findIndex((t) => t.id === card.id);
    if (current === at) return null;
  }
  const before = others[at - 1];
  const after = others[at];
  const position = positionBetween(before?.position, after?.position);
  const plan: MovePlan = {
    column_id: destinationColumnId,
    position,
    clearApproval: destinationRole !== 'approved' && card.client_approved === true,
  };
  if (position === before?.position || position === after?.position) {
    plan.renumber = { afterId: before?.id ?? null, beforeId: after?.id ?? null };
  }
  return plan;
}

/**
 * Position of a quick-added card: after the highest position of the whole column, so a filtered
 * or sorted view never lands the new card among hidden ones; 1 in an empty column.
 */
export function quickAddPosition(column: { position: number }[]): number {
  return column.length ? Math.max(...column.map((t) => t.position)) + 1 : 1;
}

/**
 * The ids of a column's cards in position order with `cardId` moved to where a renumbering plan
 * puts it; the cards then take the positions 1, 2, 3 ... in this order.
 */
export function renumberedOrder(
  column: readonly OrderedCard[],
  cardId: string,
  place: NonNullable<MovePlan['renumber']>,
): string[] {
  const ids = column
    .filter((t) => t.id !== cardId)
    .sort((a, b) => a.position - b.position)
    .map((t) => t.id);
  const after = place.afterId === null ? -1 : ids.indexOf(place.afterId);
  const at =
    after >= 0 ? after + 1 : place.beforeId === null ? ids.length : Math.max(0, ids.indexOf(place.beforeId));
  ids.splice(at, 0, cardId);
  return ids;
}
