import { describe, expect, it } from 'vitest';
import { canAssignRole, canChangeRoleOf, canDo, firstRole, isOwnerNow, scopeOf } from './rules';

describe('capabilities and scopes', () => {
  const perms = {
    'projects.view': true,
    'tasks.edit': 'true',
    'clients.view': 1,
    'scope.tasks': 'own',
    'scope.projects': '',
  };

  it.each([
    // owner, key, can
    [false, 'projects.view', true],
    [false, 'tasks.edit', false], // text "true" is not true
    [false, 'clients.view', false], // 1 is not true
    [false, 'reports.view', false], // absent
    [true, 'reports.view', true],
    [true, 'no.such.capability', true],
  ])('owner=%s can(%s) is %s', (owner, key, expected) => {
    expect(canDo(owner, perms, key)).toBe(expected);
  });

  it.each([
    [false, 'scope.tasks', 'own'],
    [false, 'scope.projects', 'all'], // empty text counts as nothing stored
    [false, 'scope.unknown', 'all'],
    [true, 'scope.tasks', 'all'],
  ])('owner=%s scope(%s) is %s', (owner, key, expected) => {
    expect(scopeOf(owner, perms, key)).toBe(expected);
  });

  it('counts as owner by role key, or by the membership while the role is still loading', () => {
    expect(isOwnerNow('owner', false, 'member')).toBe(true);
    expect(isOwnerNow(null, true, 'owner')).toBe(true);
    expect(isOwnerNow(null, false, 'owner')).toBe(false);
    expect(isOwnerNow('admin', true, 'admin')).toBe(false);
  });

  it('takes the first joined role when it comes as a list', () => {
    const role = { key: 'admin', name: 'Administrador', rank: 80, permissions: {} };
    expect(firstRole([role])).toEqual(role);
    expect(firstRole(role)).toEqual(role);
    expect(firstRole([])).toBeNull();
    expect(firstRole(null)).toBeNull();
  });
});

describe('rank rule for role changes', () => {
  it('hands out only non-owner roles no more senior than the own rank', () => {
    expect(canAssignRole(50, { key: 'member', rank: 50 })).toBe(true);
    expect(canAssignRole(50, { key: 'admin', rank: 80 })).toBe(false);
    expect(canAssignRole(100, { key: 'owner', rank: 100 })).toBe(false);
  });

  it('never changes an owner, an inactive member or someone more senior', () => {
    const member = { is_active: true, role: { key: 'member', rank: 10 } };
    expect(canChangeRoleOf(50, member)).toBe(true);
    expect(canChangeRoleOf(50, { ...member, is_active: false })).toBe(false);
    expect(canChangeRoleOf(200, { is_active: true, role: { key: 'owner', rank: 100 } })).toBe(false);
    expect(canChangeRoleOf(50, { is_active: true, role: { key: 'admin', rank: 80 } })).toBe(false);
    expect(canChangeRoleOf(0, { is_active: true, role: null })).toBe(true);
  });
});
