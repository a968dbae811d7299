import { describe, expect, it } from 'vitest';
import { savePlan, workingCopyOf, chooseProject, type EditedTask, type WorkingCopy } from './workingCopy';
import { createFromEditor, createFromManager, moveLabel } from './labels';
import { nextSubtaskPosition, subtaskProgress, toggleSubtask } from './subtasks';
import { openingState, pickDay, setTime, switchField, switchTime, triggerText } from './dateRange';
import { authorNameFor, commentContent, mentionCandidates, ownReaction, relativeTime, tallyReactions } from './thread';
import { attachmentFolder, sizeText } from './attachments';

const task: EditedTask = {
  id: 't',
  title: 'Logo',
  description: '<p>Uno</p>',
  project_id: 'p1',
  client_id: 'c1',
  due_date: '2025-03-05',
  start_date: null,
  recurrence: null,
  reminder: null,
  labels: ['Diseño'],
  completed: false,
  cover_url: null,
};
const NOW = new Date('2025-03-01T10:00:00Z');
const open = (over: Partial<EditedTask> = {}, assignees = ['a', 'b']) => workingCopyOf({ ...task, ...over }, assignees);

describe('save payload', () => {
  const cases: [string, WorkingCopy, (c: WorkingCopy) => WorkingCopy, ReturnType<typeof savePlan>][] = [
    ['nothing changed writes no field', open(), (c) => c, { update: {}, removed: [], added: [] }],
    [
      'completing sets the time',
      open(),
      (c) => ({ ...c, completed: true }),
      { update: { completed: true, completed_at: NOW.toISOString() }, removed: [], added: [] },
    ],
    [
      'reopening clears it',
      open({ completed: true }),
      (c) => ({ ...c, completed: false }),
      { update: { completed: false, completed_at: null }, removed: [], added: [] },
    ],
    [
      'completion unchanged leaves completed_at alone; trimmed title and empty description',
      open({ completed: true }),
      (c) => ({ ...c, title: '  Logo nuevo ', description: '  ' }),
      { update: { title: 'Logo nuevo', description: null }, removed: [], added: [] },
    ],
    [
      'one assignee swapped: exactly one delete and one insert, first chosen is assignee_id',
      open(),
      (c) => ({ ...c, assigneeIds: ['c', 'b'] }),
      { update: { assignee_id: 'c' }, removed: ['a'], added: ['c'] },
    ],
    [
      'all removed',
      open(),
      (c) => ({ ...c, assigneeIds: [] }),
      { update: { assignee_id: null }, removed: ['a', 'b'], added: [] },
    ],
    [
      'reordered assignees only change assignee_id',
      open(),
      (c) => ({ ...c, assigneeIds: ['b', 'a'] }),
      { update: { assignee_id: 'b' }, removed: [], added: [] },
    ],
    [
      'dates, labels and cover',
      open(),
      (c) => ({
        ...c,
        dates: { start: '2025-03-01', due: '2025-03-05T15:30', recurrence: 'semanal', reminder: '1dia' },
        labels: ['Diseño', 'Web'],
        cover: 'https://x/a.png',
      }),
      {
        update: {
          start_date: '2025-03-01',
          due_date: '2025-03-05T15:30',
          recurrence: 'semanal',
          reminder: '1dia',
          labels: ['Diseño', 'Web'],
          cover_url: 'https://x/a.png',
        },
        removed: [],
        added: [],
      },
    ],
  ];
  it.each(cases)('%s', (_, opening, edit, expected) => {
    expect(savePlan(opening, edit(opening), NOW)).toEqual(expected);
  });

  it('a project with a known client chooses the client too', () => {
    const projects = [
      { id: 'p2', clientId: 'c2' },
      { id: 'p3', clientId: null },
    ];
    expect(chooseProject(open(), 'p2', projects).clientId).toBe('c2');
    expect(chooseProject(open(), 'p3', projects).clientId).toBe('c1');
  });
});

describe('labels', () => {
  const defs = [
    { name: 'Diseño', position: 1 },
    { name: 'Web', position: 4 },
  ];
  it.each([
    ['a new name is created after the last', ' Copy ', defs, ['Diseño'], { name: 'Copy', position: 5 }, ['Diseño', 'Copy']],
    ['another letter case creates nothing; goes on as typed', 'web', defs, ['Diseño'], null, ['Diseño', 'web']],
    ['a name already on the task is not added twice', 'Diseño', defs, ['Diseño'], null, ['Diseño']],
    ['the first definition gets position 1', 'Uno', [], [], { name: 'Uno', position: 1 }, ['Uno']],
  ])('%s', (_, typed, definitions, taskLabels, created, labels) => {
    const plan = createFromEditor(typed, definitions, taskLabels)!;
    expect(plan.labels).toEqual(labels);
    if (created) expect(plan.create).toEqual({ ...created, color: '#6366f1', priority: 'ninguna' });
    else expect(plan.create).toBeNull();
  });

  it('blank names do nothing; the manager only clears an existing name', () => {
    expect(createFromEditor('  ', defs, [])).toBeNull();
    expect(createFromManager('DISEÑO', '#1d4ed8', defs)).toBeNull();
    expect(createFromManager('Nueva', '#1d4ed8', defs)).toEqual({
      name: 'Nueva',
      color: '#1d4ed8',
      priority: 'ninguna',
      position: 5,
    });
  });

  it('a chip moves sideways', () => {
    expect(moveLabel(['a', 'b', 'c'], 0, 2)).toEqual(['b', 'c', 'a']);
    expect(moveLabel(['a', 'b', 'c'], 2, 0)).toEqual(['c', 'a', 'b']);
  });
});

describe('subtasks', () => {
  const list = [
    { id: '1', completed: false, position: 1 },
    { id: '2', completed: true, position: 2 },
    { id: '3', completed: false, position: 7 },
  ];
  it('toggling keeps pending before completed, each group in order', () => {
    expect(toggleSubtask(list, '1').map((s) => s.id)).toEqual(['3', '1', '2']);
    expect(toggleSubtask(list, '2').map((s) => s.id)).toEqual(['1', '2', '3']);
  });
  it('positions and the bar', () => {
    expect(nextSubtaskPosition(list)).toBe(8);
    expect(nextSubtaskPosition([])).toBe(1);
    expect(subtaskProgress(list)).toEqual({ done: 1, total: 3, percent: 33 });
    expect(subtaskProgress(Array.from({ length: 8 }, (_, i) => ({ completed: i === 0 }))).percent).toBe(13);
    expect(subtaskProgress([]).percent).toBe(0);
  });
});

describe('date-range picker', () => {
  const none = { start: null, due: null, recurrence: 'nunca', reminder: 'ninguno' } as const;
  it.each([
    [{ start: '2025-03-01', due: '2025-03-05' }, '1/3/2025 → 5 de marzo de 2025'],
    [{ start: null, due: '2025-03-05T15:30' }, '5 de marzo de 2025, 3:30 pm'],
    [{ start: null, due: '2025-03-05T00:05' }, '5 de marzo de 2025, 12:05 am'],
    [{ start: '2025-03-01', due: null }, 'Inicio 1/3/2025'],
    [{ start: null, due: null }, 'Fecha límite'],
  ])('trigger %j', (range, text) => {
    expect(triggerText(range)).toBe(text);
  });

  it.each([
    [{ ...none, due: '2025-05-10', start: '2025-04-01' }, { month: '2025-05-01', active: 'due' }],
    [{ ...none, start: '2025-04-01' }, { month: '2025-04-01', active: 'start' }],
    [none, { month: '2025-02-01', active: 'due' }],
  ])('opening %j', (range, expected) => {
    expect(openingState(range, '2025-02-14')).toEqual(expected);
  });

  it('switches take the other day or today, and clear when off', () => {
    const due = { ...none, due: '2025-03-05T15:30' };
    expect(switchField(due, 'start', true, '2025-02-14').start).toBe('2025-03-05');
    expect(switchField(none, 'due', true, '2025-02-14').due).toBe('2025-02-14');
    expect(switchField(due, 'due', false, '2025-02-14').due).toBeNull();
  });

  it('a day click sets the active field and keeps the due time; the time switch and field', () => {
    const due = { ...none, due: '2025-03-05T15:30' };
    expect(pickDay(due, 'due', '2025-03-09').due).toBe('2025-03-09T15:30');
    expect(pickDay(due, 'start', '2025-03-02')).toMatchObject({ start: '2025-03-02', due: '2025-03-05T15:30' });
    expect(switchTime({ ...none, due: '2025-03-05' }, true).due).toBe('2025-03-05T12:00');
    expect(switchTime(due, false).due).toBe('2025-03-05');
    expect(setTime(due, '').due).toBe('2025-03-05T00:00');
  });
});

describe('comment thread', () => {
  const team = { kind: 'team' as const, name: 'Ana', id: 'u1' };
  const client = { kind: 'client' as const, name: '', id: null };

  it.each([
    [team, null, 'Ana'],
    [{ ...team, name: ' ' }, null, 'Equipo'],
    [client, null, 'Cliente'],
    [client, '  Laura ', 'Laura'],
    [client, '', 'Cliente'],
  ])('author name %#', (author, typed, name) => {
    expect(authorNameFor(author, typed)).toBe(name);
  });

  it('relative time', () => {
    const now = new Date(2025, 2, 10, 12, 0, 0);
    const ago = (s: number) => new Date(now.getTime() - s * 1000).toISOString();
    expect(relativeTime(ago(59), now)).toBe('ahora');
    expect(relativeTime(ago(60), now)).toBe('hace 1 min');
    expect(relativeTime(ago(3599), now)).toBe('hace 59 min');
    expect(relativeTime(ago(3600 * 5 + 10), now)).toBe('hace 5 h');
    expect(relativeTime(new Date(2025, 2, 8, 9, 5).toISOString(), now)).toBe('8 mar, 09:05');
  });

  const reactions = [
    { id: 'r1', comment_id: 'c', reaction: 'done', actor_kind: 'team', actor_id: 'u1', actor_name: 'Ana' },
    { id: 'r2', comment_id: 'c', reaction: 'like', actor_kind: 'client', actor_id: null, actor_name: 'Laura' },
    { id: 'r3', comment_id: 'c', reaction: 'like', actor_kind: 'team', actor_id: 'u2', actor_name: 'Laura' },
  ];
  it('tallies in key order with "mine" per author kind', () => {
    expect(tallyReactions(reactions, team, 'Ana').get('c')).toEqual([
      { key: 'like', count: 2, mine: false },
      { key: 'done', count: 1, mine: true },
    ]);
    // A client is "mine" by kind and name, never by a member's name.
    expect(tallyReactions(reactions, client, 'Laura').get('c')![0]).toEqual({ key: 'like', count: 2, mine: true });
    expect(ownReaction(reactions, 'c', 'like', client, 'Laura')?.id).toBe('r2');
    expect(ownReaction(reactions, 'c', 'done', { ...team, id: null }, 'Ana')).toBeUndefined();
  });

  it('sends sanitised text with its mentions; an image alone sends nothing', () => {
    expect(commentContent('<p><img src="https://x/a.png"></p>')).toBeNull();
    expect(commentContent('<p>  </p>')).toBeNull();
    const sent = commentContent(
      '<p>Hola <span data-type="mention" data-id="u2">@Luis</span> y <span data-type="mention" data-id="c1" data-kind="client">@Acme</span><script>x</script></p>',
    )!;
    expect(sent.body).not.toContain('script');
    expect(sent.mentions).toEqual([
      { id: 'u2', kind: 'team', name: 'Luis' },
      { id: 'c1', kind: 'client', name: 'Acme' },
    ]);
  });

  it('mention candidates: members, then one client', () => {
    expect(mentionCandidates([{ id: 'u1', full_name: null }], { id: null, name: null })).toEqual([
      { id: 'u1', label: 'Usuario', kind: 'team' },
      { id: 'cliente', label: 'Cliente', kind: 'client' },
    ]);
  });
});

describe('attachments', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1535, '1 KB'],
    [1536, '2 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [1024 * 1024 * 2.45, '2.5 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
  it('folders', () => {
    expect(attachmentFolder('t', 'p')).toBe('projects/p/tasks/t');
    expect(attachmentFolder('t', null)).toBe('inbox/tasks/t');
  });
});
