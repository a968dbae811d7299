export type BoardsSort = 'antiguedad_desc' | 'antiguedad_asc' | 'volumen_desc' | 'az' | 'za';

export const BOARDS_SORT_OPTIONS: { value: BoardsSort; label: string }[] = [
  { value: 'antiguedad_desc', label: 'Más recientes' },
  { value: 'antiguedad_asc', label: 'Más antiguos' },
  { value: 'volumen_desc', label: 'Más tareas' },
  { value: 'az', label: 'Nombre (A-Z)' },
  { value: 'za', label: 'Nombre (Z-A)' },
];

export interface ListedBoard {
  kind: string;
  name: string | null;
  created_at: string;
  owner_id: string | null;
  openTasks: number;
}

const nameKey = (b: ListedBoard) => b.name ?? 'Inbox';

/** Orders the ranked rows; the sort is stable, so ties keep the ranking. */
export function sortBoards<T extends ListedBoard>(rows: T[], sort: BoardsSort): T[] {
  const out = [...rows];
  const cmp: Record<BoardsSort, (a: T, b: T) => number> = {
    antiguedad_desc: (a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0),
    antiguedad_asc: (a, b) => (a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : 0),
    volumen_desc: (a, b) => b.openTasks - a.openTasks,
    az: (a, b) => nameKey(a).localeCompare(nameKey(b), 'es'),
    za: (a, b) => nameKey(b).localeCompare(nameKey(a), 'es'),
  };
  return out.sort(cmp[sort]);
}

export function boardTitle(
  board: { kind: string; name: string | null; owner_id: string | null },
  userId: string | null,
  ownerNames: Record<string, string | null | undefined>,
): string {
  if (board.kind === 'inbox') {
    if (board.owner_id === userId) return 'Inbox';
    return `Inbox · ${(board.owner_id && ownerNames[board.owner_id]) || 'Usuario'}`;
  }
  return board.name || 'Tablero';
}
