// "Mis espacios": every membership of the user with its workspace and role joined.

export interface WorkspaceItem {
  companyId: string;
  /** The membership's role key. */
  role: string;
  name: string;
  logoUrl: string | null;
  roleName: string | null;
  roleColor: string | null;
  roleIcon: string | null;
  active: boolean;
}

const one = (joined: unknown): Record<string, unknown> | null => {
  const value = Array.isArray(joined) ? joined[0] : joined;
  return value && typeof value === 'object' ? (value as Record<string, unknown>) : null;
};
const text = (v: unknown) => (typeof v === 'string' && v ? v : null);

/** The rows as list items, the active workspace first and the others in their order. */
export function workspaceItems(rows: unknown, activeCompanyId: string | null): WorkspaceItem[] {
  if (!Array.isArray(rows)) return [];
  const items = rows
    .filter((r): r is Record<string, unknown> => !!r && typeof r === 'object')
    .map((r) => {
      const company = one(r.companies);
      const role = one(r.roles);
      return {
        companyId: String(r.company_id),
        role: text(r.role) ?? '',
        name: text(company?.name) ?? 'Espacio',
        logoUrl: text(company?.logo_url),
        roleName: text(role?.name),
        roleColor: text(role?.color),
        roleIcon: text(role?.icon),
        active: r.is_active !== false,
      };
    });
  const current = items.filter((i) => i.companyId === activeCompanyId);
  return [...current, ...items.filter((i) => i.companyId !== activeCompanyId)];
}
