import { describe, expect, it } from 'vitest';
import { permissionCatalogue } from '../core/permissions/catalogue';
import {
  blankDraft,
  canLeaveStep,
  capabilityOn,
  onCount,
  readOnlyReason,
  scopeValue,
  startFrom,
  storedForm,
  toggleGroup,
  wizardSteps,
  type RoleLike,
} from './roleRules';

const tasks = permissionCatalogue.find((g) => g.key === 'tasks')!;
const role = (over: Partial<RoleLike> = {}): RoleLike => ({
  key: 'custom_a',
  name: 'Diseño',
  description: null,
  color: '#DB2777',
  icon: 'briefcase',
  is_system: false,
  rank: 30,
  permissions: { 'tasks.view': true },
  ...over,
});

describe('reading a permission map', () => {
  it.each([
    [{ 'tasks.view': true }, 'tasks.view', false, true],
    [{ 'tasks.view': 'true' }, 'tasks.view', false, false],
    [{ 'tasks.view': 1 }, 'tasks.view', false, false],
    [{}, 'tasks.view', true, true],
  ])('%j %s (owner %s) is on: %s', (map, key, owner, expected) => {
    expect(capabilityOn(map, key, owner)).toBe(expected);
  });

  it.each([
    [{ 'scope.tasks': 'own' }, false, 'own'],
    [{}, false, 'all'],
    [{ 'scope.tasks': '' }, false, 'all'],
    [{ 'scope.tasks': 'own' }, true, 'all'],
  ])('scope of %j (owner %s) reads %s', (map, owner, expected) => {
    expect(scopeValue(map, 'scope.tasks', owner)).toBe(expected);
  });

  it('counts only catalogue capabilities that are on', () => {
    expect(onCount({ 'tasks.view': true, 'tasks.edit': false, 'scope.tasks': 'own', 'old.key': true })).toBe(1);
    expect(onCount({}, permissionCatalogue, true)).toBe(permissionCatalogue.flatMap((g) => g.capabilities).length);
  });
});

describe('the stored form', () => {
  it('keeps capabilities that are on and scopes narrower than "all", nothing else', () => {
    expect(
      storedForm({
        'tasks.view': true,
        'tasks.edit': false,
        'tasks.move': 'true',
        'scope.tasks': 'all',
        'scope.projects': 'assigned',
        'old.key': true,
      }),
    ).toEqual({ 'tasks.view': true, 'scope.projects': 'assigned' });
    expect(storedForm({ 'scope.tasks': 'own' })).toEqual({ 'scope.tasks': 'own' });
  });
});

describe('toggling a group', () => {
  it('turns a partly-on group all on, then all off', () => {
    const on = toggleGroup(tasks, { 'tasks.view': true, 'dashboard.view': true });
    expect(tasks.capabilities.every((c) => on[c.key] === true)).toBe(true);
    const off = toggleGroup(tasks, on);
    expect(onCount(off, [tasks])).toBe(0);
    expect(off['dashboard.view']).toBe(true);
  });

  it('never switches on what the editor may not grant', () => {
    const on = toggleGroup(tasks, {}, (key) => key !== 'tasks.delete');
    expect(on['tasks.delete']).toBeUndefined();
    expect(onCount(on, [tasks])).toBe(tasks.capabilities.length - 1);
  });
});

describe('who may edit a role', () => {
  const manager = { canManage: true, owner: false, rank: 80 };
  it.each([
    ['the owner role, for anyone', role({ key: 'owner', rank: 100 }), { ...manager, owner: true, rank: 100 }, 'Solo lectura'],
    ['without roles.manage', role(), { ...manager, canManage: false }, 'Sin permiso para editar'],
    ['the owner role without roles.manage', role({ key: 'owner' }), { ...manager, canManage: false }, 'Solo lectura'],
    ['a role of the editor’s own rank', role({ key: 'admin', rank: 80 }), manager, 'Sin permiso para editar'],
    ['a role below the editor', role({ rank: 50 }), manager, null],
    ['any role, for the owner', role({ key: 'admin', rank: 80 }), { ...manager, owner: true, rank: 100 }, null],
  ])('%s', (_name, r, viewer, expected) => {
    expect(readOnlyReason(r, viewer)).toBe(expected);
  });
});

describe('the new-role wizard', () => {
  it('has identity, one step per group and a summary', () => {
    const steps = wizardSteps();
    expect(steps).toHaveLength(permissionCatalogue.length + 2);
    expect([steps[0].label, steps[1].label, steps.at(-1)!.label]).toEqual(['Identidad', 'Inicio', 'Resumen']);
    expect(wizardSteps([...permissionCatalogue, ...permissionCatalogue.slice(0, 12 - permissionCatalogue.length)])).toHaveLength(14);
  });

  it('starts from a copy of a role, taking its look only while the name is blank', () => {
    const source = role({ permissions: { 'tasks.view': true, 'scope.tasks': 'own' } });
    const fresh = startFrom(blankDraft(), source);
    expect(fresh).toMatchObject({ color: '#DB2777', icon: 'briefcase', permissions: source.permissions });
    expect(fresh.permissions).not.toBe(source.permissions);

    const named = startFrom({ ...blankDraft(), name: 'Editor', color: '#16A34A', icon: 'eye' }, source);
    expect(named).toMatchObject({ color: '#16A34A', icon: 'eye', permissions: source.permissions });

    expect(startFrom(blankDraft(), role({ color: null, icon: null }))).toMatchObject({
      color: '#4F46E5',
      icon: 'shield-check',
    });
    expect(startFrom(fresh, null).permissions).toEqual({});
  });

  it.each([
    [0, '', false],
    [0, '   ', false],
    [0, 'Diseñador', true],
    [3, '', true],
  ])('step %i with name %j may go on: %s', (step, name, expected) => {
    expect(canLeaveStep(step, name)).toBe(expected);
  });
});
