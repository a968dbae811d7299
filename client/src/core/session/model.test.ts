import { describe, expect, it } from 'vitest';
import {
  applyImpersonation,
  membershipsAfterRead,
  normaliseMemberships,
  pickActiveCompany,
  readStoredMemberships,
  writeStoredMemberships,
  type Membership,
} from './model';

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

describe('memberships after a read', () => {
  const stored = [m('a')];
  const shown = [m('b')];
  it.each([
    ['an answer wins, even an empty one (onboarding)', [] as Membership[], shown, stored, []],
    ['a failed read keeps what is shown', null, shown, stored, shown],
    ['a failed start falls back on the stored ones', null, null, stored, stored],
    ['a failed start with nothing stored knows nothing (never "no workspace")', null, null, null, null],
  ])('%s', (_, answer, before, kept, expected) => {
    expect(membershipsAfterRead(answer, before, kept)).toEqual(expected);
  });

  it('keeps the stored list per account, and reads an empty or foreign record as nothing', () => {
    writeStoredMemberships('u1', [m('a')]);
    expect(readStoredMemberships('u1')).toEqual([m('a')]);
    expect(readStoredMemberships('u2')).toBeNull();
    writeStoredMemberships('u1', []);
    expect(readStoredMemberships('u1')).toBeNull();
    localStorage.setItem('vemra-memberships', '{broken');
    expect(readStoredMemberships('u1')).toBeNull();
  });
});
