import { describe, expect, it } from 'vitest';
import {
  deletionConfirmed,
  displayName,
  pickerRoles,
  rowActions,
  sortByJoining,
  stateBadge,
  type TeamRowMember,
  type Viewer,
} from './team';

const member = (over: Partial<TeamRowMember> = {}): TeamRowMember => ({
  user_id: 'u-other',
  created_at: '2026-01-01T00:00:00Z',
  full_name: 'Ana',
  email: 'ana@x.test',
  is_active: true,
  last_sign_in_at: '2026-01-02T00:00:00Z',
  role: { key: 'member', rank: 50 },
  ...over,
});
const everything = () => true;
const admin: Viewer = { userId: 'u-me', rank: 80, can: everything };

describe('team rows', () => {
  it('names a member by name, else by the e-mail’s first part, else "Sin nombre"', () => {
    expect(
      [member(), member({ full_name: null }), member({ full_name: '', email: null })].map(displayName),
    ).toEqual(['Ana', 'ana', 'Sin nombre']);
  });

  it.each([
    [member({ is_active: false }), 'Inactivo'],
    [member({ last_sign_in_at: null }), 'Invitado'],
    [member(), 'Activo'],
    [member({ role: { key: 'owner', rank: 100 } }), null],
    [member({ user_id: 'u-me' }), null],
  ])('state badge %#: %s', (m, expected) => {
    expect(stateBadge(m, 'u-me')).toBe(expected);
  });

  it('orders by joining date, oldest first', () => {
    const rows = [member({ user_id: 'b', created_at: '2026-03-01' }), member({ user_id: 'a', created_at: '2026-02-01' })];
    expect(sortByJoining(rows).map((m) => m.user_id)).toEqual(['a', 'b']);
  });

  type Flag = keyof ReturnType<typeof rowActions>;
  const on = (m: TeamRowMember, v = admin) =>
    (Object.entries(rowActions(m, v)) as [Flag, boolean][]).filter(([, yes]) => yes).map(([k]) => k);

  it.each<[string, TeamRowMember, Viewer, Flag[]]>([
    ['active member', member(), admin, ['revoke', 'viewAs', 'picker', 'pickerOpens']],
    ['invited member', member({ last_sign_in_at: null }), admin, ['resend', 'copyLink', 'cancelInvite', 'picker', 'pickerOpens']],
    ['inactive member', member({ is_active: false }), admin, ['restore']],
    ['oneself', member({ user_id: 'u-me', role: { key: 'admin', rank: 80 } }), admin, ['picker', 'pickerOpens']],
    ['the owner', member({ role: { key: 'owner', rank: 100 } }), admin, ['picker']],
    ['a more senior member', member({ role: { key: 'custom_x', rank: 90 } }), admin, ['picker']],
    ['an equal rank', member({ role: { key: 'custom_y', rank: 80 } }), admin, ['revoke', 'viewAs', 'picker', 'pickerOpens']],
    ['a member without a role', member({ role: null }), admin, ['revoke', 'viewAs', 'picker', 'pickerOpens']],
    [
      'viewer with members.view only',
      member({ last_sign_in_at: null }),
      { ...admin, can: (k: string) => k === 'members.view' },
      ['picker'],
    ],
    [
      'viewer who may invite but not remove',
      member({ last_sign_in_at: null }),
      { ...admin, can: (k: string) => k === 'members.invite' },
      ['resend', 'copyLink', 'picker'],
    ],
  ])('%s', (_name, m, viewer, expected) => {
    expect(on(m, viewer)).toEqual(expected);
  });

  it('offers no role above the viewer and never the owner role, most senior first', () => {
    const roles = [
      { id: '1', key: 'member', rank: 50 },
      { id: '2', key: 'owner', rank: 100 },
      { id: '3', key: 'custom_a', rank: 90 },
      { id: '4', key: 'admin', rank: 80 },
      { id: '5', key: 'custom_b', rank: null },
    ];
    expect(pickerRoles(roles, 80).map((r) => r.key)).toEqual(['admin', 'member', 'custom_b']);
  });

  it.each([
    ['  Estudio Norte ', 'Estudio Norte', true],
    ['Estudio Norte', ' Estudio Norte  ', true],
    ['estudio norte', 'Estudio Norte', false],
    ['', '', false],
  ])('typed %j for %j confirms: %s', (typed, name, expected) => {
    expect(deletionConfirmed(typed, name)).toBe(expected);
  });
});
