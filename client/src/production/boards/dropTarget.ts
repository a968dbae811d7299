// Where a dragged card would land: the column whose box holds the pointer, above or below the
// card under the pointer (by which half of it the pointer is on), else at the column's end;
// outside every column, nowhere. Pure, so the rule is tested by a table rather than a browser.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface DropTarget {
  columnId: string;
  /** Index among the column's shown cards without the dragged one. */
  index: number;
}

const holds = (r: Box, x: number, y: number) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;

/** The first of `items` whose box holds the point, or null. */
export function boxUnder<T extends { rect: Box }>(items: Iterable<T>, x: number, y: number): T | null {
  for (const item of items) if (holds(item.rect, x, y)) return item;
  return null;
}

/**
 * The drop target of card `draggedId` at point (x, y), given the column under the point (null:
 * none), the ids of that column's shown cards in order, and the drawn cards of that column with
 * their boxes. Null when the drop would leave the card where it is.
 */
export function dropTargetAt(
  column: { id: string } | null,
  shownIds: readonly string[],
  drawnCards: Iterable<{ id: string; rect: Box }>,
  draggedId: string,
  x: number,
  y: number,
): DropTarget | null {
  if (!column) return null;
  const others = shownIds.filter((id) => id !== draggedId);
  const under = boxUnder(drawnCards, x, y);
  let index: number;
  if (under) {
    const i = others.indexOf(under.id);
    if (i < 0) return null; // over its own place
    index = y > under.rect.top + (under.rect.bottom - under.rect.top) / 2 ? i + 1 : i;
  } else {
    index = others.length;
  }
  return shownIds.indexOf(draggedId) === index ? null : { columnId: column.id, index };
}

export type ArrowKey = 'ArrowUp' | 'ArrowDown' | 'ArrowLeft' | 'ArrowRight';

/**
 * Where an arrow key aims a card lifted by keyboard, from `aim` (an index among the column's
 * shown cards without the dragged one): up and down by one within the column, left and right to
 * the neighbouring column at the same index or its end. Null at the board's edge.
 * `room(columnId)` is the number of the column's shown cards without the dragged one.
 */
export function nextAim(
  aim: DropTarget,
  key: ArrowKey,
  columnIds: readonly string[],
  room: (columnId: string) => number,
): DropTarget | null {
  const { columnId, index } = aim;
  if (key === 'ArrowUp') return index > 0 ? { columnId, index: index - 1 } : null;
  if (key === 'ArrowDown') return index < room(columnId) ? { columnId, index: index + 1 } : null;
  const next = columnIds[columnIds.indexOf(columnId) + (key === 'ArrowLeft' ? -1 : 1)];
  return next === undefined ? null : { columnId: next, index: Math.min(index, room(next)) };
}
