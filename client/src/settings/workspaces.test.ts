import { describe, expect, it } from 'vitest';
import { workspaceItems } from './workspaces';

describe('my workspaces', () => {
  it('joins workspace and role whether they come as objects or lists, the active one first', () => {
    const rows = [
      { company_id: 'a', role: 'member', is_active: true, companies: { name: 'Alfa', logo_url: null }, roles: [{ name: 'Diseño', color: '#DB2777', icon: 'briefcase' }] },
      { company_id: 'b', role: 'owner', is_active: true, companies: [{ name: 'Beta', logo_url: 'http://x/l.webp' }], roles: null },
      { company_id: 'c', role: 'admin', is_active: false, companies: null, roles: [] },
    ];
    const items = workspaceItems(rows, 'b');
    expect(items.map((i) => [i.companyId, i.name, i.roleName, i.active])).toEqual([
      ['b', 'Beta', null, true],
      ['a', 'Alfa', 'Diseño', true],
      ['c', 'Espacio', null, false],
    ]);
    expect(items[0].logoUrl).toBe('http://x/l.webp');
    expect(items[1]).toMatchObject({ roleColor: '#DB2777', roleIcon: 'briefcase' });
    expect(workspaceItems(rows, 'zz').map((i) => i.companyId)).toEqual(['a', 'b', 'c']);
    expect(workspaceItems(null, 'a')).toEqual([]);
  });
});
