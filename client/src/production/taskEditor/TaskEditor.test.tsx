import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { SessionContextProvider, type SessionContextValue } from '../../core/session/SessionProvider';
import { ToastProvider } from '../../core/toast/ToastProvider';
import { TaskEditor, SAVE_FAILED } from './TaskEditor';
import { CommentThread } from './CommentThread';
import type { EditedTask } from './workingCopy';

// A stand-in backend that records writes; `updatedRows` is how many rows a task update (or the
// check that the task is still there) answers.
const fake = vi.hoisted(() => ({
  writes: [] as { table: string; op: string; values?: unknown }[],
  updatedRows: 1,
  tables: {} as Record<string, object[]>,
}));
vi.mock('../../core/backend/client', () => {
  const from = (table: string) => {
    let op = 'select';
    let values: unknown;
    const builder: Record<string, unknown> = {};
    const answer = () => {
      if (op !== 'select') fake.writes.push({ table, op, values });
      const rows =
        op === 'update' || table === 'tasks'
          ? Array.from({ length: fake.updatedRows }, () => ({ id: 't' }))
          : op === 'select'
            ? (fake.tables[table] ?? [])
            : [];
      return { data: rows, error: null, count: rows.length };
    };
    for (const name of ['select', 'eq', 'in', 'order', 'range', 'maybeSingle', 'single']) builder[name] = () => builder;
    builder.update = (v: unknown) => ((op = 'update'), (values = v), builder);
    builder.insert = (v: unknown) => ((op = 'insert'), (values = v), builder);
    builder.delete = () => ((op = 'delete'), builder);
    builder.then = (ok: (v: unknown) => unknown, bad?: (e: unknown) => unknown) => Promise.resolve(answer()).then(ok, bad);
    return builder;
  };
  return { backend: () => ({ from }) };
});

const task: EditedTask = {
  id: 't',
  title: 'Logo',
  description: null,
  project_id: null,
  client_id: null,
  due_date: null,
  start_date: null,
  recurrence: null,
  reminder: null,
  labels: [],
  completed: false,
  cover_url: null,
};

const session = {
  user: { id: 'u1' },
  activeCompanyId: 'c1',
  role: 'member',
  impersonatedUserId: null,
} as unknown as SessionContextValue;

function show() {
  const onClose = vi.fn();
  const onSaved = vi.fn();
  render(
    <QueryClientProvider client={new QueryClient()}>
      <SessionContextProvider value={session}>
        <ToastProvider>
          <TaskEditor
            task={task}
            companyId={null}
            members={[{ id: 'u1', full_name: 'Ana', avatar_url: null }]}
            assigneeIds={[]}
            labels={[]}
            projects={[]}
            reloadLabels={() => {}}
            onClose={onClose}
            onSaved={onSaved}
          />
        </ToastProvider>
      </SessionContextProvider>
    </QueryClientProvider>,
  );
  return { onClose, onSaved };
}

const title = () => screen.getByLabelText('Título de la tarea');
const backdrop = () => screen.getByTestId('task-editor-backdrop');
const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });

beforeEach(() => {
  fake.writes.length = 0;
  fake.updatedRows = 1;
  fake.tables = {};
});

describe('closing the editor', () => {
  it.each([
    ['the close button discards', 'Logo nuevo', () => fireEvent.click(screen.getByRole('button', { name: 'Cerrar' })), 'closed'],
    ['"Cancelar" discards', 'Logo nuevo', () => fireEvent.click(screen.getByRole('button', { name: 'Cancelar' })), 'closed'],
    ['the backdrop with a blank title discards', '  ', () => fireEvent.click(backdrop()), 'closed'],
    ['the backdrop with a title saves', 'Logo nuevo', () => fireEvent.click(backdrop()), 'saved'],
    ['Escape acts as the backdrop', 'Logo nuevo', escape, 'saved'],
    ['"Guardar" does nothing while the title is blank', ' ', () => fireEvent.click(screen.getByRole('button', { name: 'Guardar' })), 'open'],
  ])('%s', async (_, typed, act, outcome) => {
    const { onClose, onSaved } = show();
    fireEvent.change(title(), { target: { value: typed } });
    act();
    if (outcome === 'saved') {
      await waitFor(() => expect(onSaved).toHaveBeenCalled());
      expect(fake.writes).toEqual([{ table: 'tasks', op: 'update', values: { title: 'Logo nuevo' } }]);
    } else {
      await new Promise((r) => setTimeout(r, 0));
      expect(onSaved).not.toHaveBeenCalled();
      expect(fake.writes).toEqual([]);
    }
    expect(onClose).toHaveBeenCalledTimes(outcome === 'closed' ? 1 : 0);
  });

  it('Escape first closes an open picker, then acts as the backdrop', async () => {
    const { onClose, onSaved } = show();
    fireEvent.click(screen.getByRole('button', { name: /Fecha límite/ }));
    expect(screen.getByText('Fecha de vencimiento')).toBeTruthy();
    escape();
    await waitFor(() => expect(screen.queryByText('Fecha de vencimiento')).toBeNull());
    expect(onSaved).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    escape();
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
  });

  it('a save that changes no row keeps the dialog, the message and what was typed', async () => {
    fake.updatedRows = 0;
    const { onClose, onSaved } = show();
    fireEvent.change(title(), { target: { value: 'Logo final' } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText(SAVE_FAILED)).toBeTruthy();
    expect(onSaved).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect((title() as HTMLInputElement).value).toBe('Logo final');
  });
});

describe('comment thread', () => {
  it('keeps one composer open at a time', async () => {
    const comment = (id: string, parent_id: string | null) => ({
      id,
      task_id: 't',
      parent_id,
      author_kind: 'team',
      author_id: 'u2',
      author_name: 'Luis',
      body: `<p>Nota ${id}</p>`,
      mentions: [],
      created_at: '2025-03-01T10:00:00Z',
    });
    fake.tables = { task_comments: [comment('a', null), comment('b', null), comment('r', 'a')] };
    render(
      <QueryClientProvider client={new QueryClient()}>
        <ToastProvider>
          <CommentThread
            taskId="t"
            companyId="c1"
            author={{ kind: 'team', name: 'Ana', id: 'u1' }}
            mentionCandidates={[]}
          />
        </ToastProvider>
      </QueryClientProvider>,
    );
    await screen.findByText('Comentarios · 3');
    const composers = () => screen.queryAllByTestId('comment-composer').length;
    // Replies answer top-level comments only.
    expect(screen.getAllByRole('button', { name: 'Responder' })).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: /^Añadir un comentario…/ }));
    expect(composers()).toBe(1);
    fireEvent.click(screen.getAllByRole('button', { name: 'Responder' })[1]!);
    expect(composers()).toBe(1);
    expect(screen.getByRole('button', { name: /^Añadir un comentario…/ })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Enviar' }).hasAttribute('disabled')).toBe(true);
  });
});
