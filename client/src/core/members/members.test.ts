import { describe, expect, it } from 'vitest';
import { computeWorkload, localToday } from './workload';
import { customRoleKey, mapTeam } from './api';

describe('member workload figures', () => {
  const today = '2026-03-10';

  it('counts assigned, completed and overdue tasks, projects and files per user', () => {
    const figures = computeWorkload(
      [
        { assignee_id: 'ana', completed: false, due_date: '2026-03-09' }, // overdue
        { assignee_id: 'ana', completed: false, due_date: '2026-03-10T08:00' }, // due today: not overdue
        { assignee_id: 'ana', completed: true, due_date: '2026-01-01' }, // done: never overdue
        { assignee_id: 'ana', completed: false, due_date: null },
        { assignee_id: null, completed: false, due_date: '2020-01-01' },
      ],
      [
        { user_id: 'ana', project_id: 'p1' },
        { user_id: 'ana', project_id: 'p1' },
        { user_id: 'ana', project_id: 'p2' },
        { user_id: 'luis', project_id: 'p1' },
      ],
      [
        { uploaded_by: 'ana', size_bytes: 100 },
        { uploaded_by: 'ana', size_bytes: null },
        { uploaded_by: 'eva', size_bytes: 5 },
        { uploaded_by: null, size_bytes: 7 },
      ],
      today,
    );
    expect(figures.ana).toEqual({
      assigned: 4,
      completed: 1,
      overdue: 1,
      onTimePct: 75,
      activeProjects: 2,
      files: 2,
      bytes: 100,
    });
    expect(figures.luis).toMatchObject({ assigned: 0, onTimePct: null, activeProjects: 1 });
    expect(figures.eva).toMatchObject({ files: 1, bytes: 5, activeProjects: 0 });
    expect(Object.keys(figures).sort()).toEqual(['ana', 'eva', 'luis']);
  });

  it('takes today as the local calendar day', () => {
    // 23:30 local on 9 March is still the 9th, whatever the UTC date is.
    expect(localToday(new Date(2026, 2, 9, 23, 30))).toBe('2026-03-09');
    expect(localToday(new Date(2026, 0, 1, 0, 5))).toBe('2026-01-01');
  });
});

describe('team and roles', () => {
  const row = (user_id: string, role_key: string | null, role_rank: number | null) => ({
    user_id,
    role_id: role_key ? `r-${role_key}` : null,
    created_at: '2026-01-01T00:00:00Z',
    full_name: user_id,
    avatar_url: null,
    email: `${user_id}@x.es`,
    is_active: true,
    last_sign_in_at: null,
    role_key,
    role_name: role_key,
    role_color: '#64748B',
    role_icon: 'user',
    role_rank,
  });

  it('sorts the team by role rank, members without a role after every positive rank', () => {
    const team = mapTeam([
      row('sin-rol', null, null),
      row('miembro', 'member', 10),
      row('dueño', 'owner', 100),
    ]);
    expect(team.map((m) => m.user_id)).toEqual(['dueño', 'miembro', 'sin-rol']);
    expect(team[2].role).toBeNull();
    expect(team[0].role).toEqual({ key: 'owner', name: 'owner', color: '#64748B', icon: 'user', rank: 100 });
  });

  it('makes custom role keys from the creation time in base 36 and four random characters', () => {
    expect(customRoleKey(1_700_000_000_000, () => 0.999)).toBe(
      `custom_${(1_700_000_000_000).toString(36)}zzzz`,
    );
    expect(customRoleKey()).toMatch(/^custom_[0-9a-z]+[0-9a-z]{4}$/);
  });
});
