export type ClientRole = 'review' | 'approved';

export interface RoleColumn {
  id: string;
  client_role: ClientRole | null;
}

/** The role a column ends up with when `chosen` is picked in its menu (picking the current one clears it). */
export function nextRole(current: ClientRole | null, chosen: ClientRole | null): ClientRole | null {
  return chosen === current ? null : chosen;
}

/** Applies a role to one column; any other column that held it loses it (one per board). */
export function applyRole<T extends RoleColumn>(
  columns: T[],
  columnId: string,
  role: ClientRole | null,
): T[] {
  return columns.map((c) =>
    c.id === columnId
      ? { ...c, client_role: role }
      : role && c.client_role === role
        ? { ...c, client_role: null }
        : c,
  );
}
