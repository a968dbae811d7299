import { describe, expect, it } from 'vitest';
import { applyImpersonation, normaliseMemberships, pickActiveCompany, type Membership } from './model';

const m = (company_id: string): Membership => ({ company_id, role: 'member', companies: null });

describe('active workspace', () => {
  it('keeps the stored workspace only while it is among the memberships', () => {
    expect(pickActiveCompany('b', [m('a'), m('b')])).toBe('b');
    expect(pickActiveCompany('gone', [m('a'), m('b')])).toBe('a');
    expect(pickActiveCompany(null, [m('a')])).toBe('a');
    expect(pickActiveCompany('a', [])).toBeNull();
  });

  it('reads the joined workspace as an object or a one-element list', () => {
    const company = { id: 'a', name: 'Estudio', logo_url: null };
    expect(
      normaliseMemberships([
        { company_id: 'a', role: 'owner', companies: company },
        { company_id: 'a', role: 'owner', companies: [company] },
      ]).map((x) => x.companies),
    ).toEqual([company, company]);
    expect(normaliseMemberships(null)).toEqual([]);
  });
});

describe('impersonation', () => {
  it('returns to the workspace it started from, even after switching while viewing', () => {
    let s = {
      impersonatedUserId: null as string | null,
      activeCompanyId: 'A' as string | null,
      returnCompanyId: null as string | null,
    };
    s = applyImpersonation(s, 'u2', 'B');
    expect(s).toEqual({ impersonatedUserId: 'u2', activeCompanyId: 'B', returnCompanyId: 'A' });
    s = { ...s, activeCompanyId: 'C' };
    s = applyImpersonation(s, null);
    expect(s).toEqual({ impersonatedUserId: null, activeCompanyId: 'A', returnCompanyId: null });
  });

  it('stays in the current workspace when none is given', () => {
    const s = applyImpersonation(
      { impersonatedUserId: null, activeCompanyId: 'A', returnCompanyId: null },
      'u2',
    );
    expect(s.activeCompanyId).toBe('A');
  });
});
