import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import type { DashboardTask } from './api';
import { TaskRow } from './TaskRow';

const task: DashboardTask = {
  id: 't1',
  title: 'Entregar logo',
  due_date: '2026-03-01',
  start_date: null,
  completed: false,
  completed_at: null,
  client_id: null,
  project_id: 'p1',
  assignee_id: null,
  board_id: 'b',
  column_id: 'c',
  labels: ['Urgente', 'Sin definir', 'Copy', 'Cuarta'],
  cover_url: null,
  pinned: false,
};

function show(over: Partial<DashboardTask> = {}) {
  const onToggle = vi.fn();
  const onOpen = vi.fn();
  render(
    <MemoryRouter>
      <TaskRow
        task={{ ...task, ...over }}
        today="2026-03-04"
        projectName="Web"
        clientName="Acme"
        labelColors={new Map([['Urgente', '#dc2626']])}
        subtasks={{ done: 1, total: 3 }}
        assignees={[]}
        onToggle={onToggle}
        onOpen={onOpen}
      />
    </MemoryRouter>,
  );
  return { onToggle, onOpen, row: screen.getByTestId('dashboard-task') };
}

describe('dashboard task row', () => {
  it('opens on click or Enter; the toggle and the project button do not', () => {
    const { onToggle, onOpen, row } = show();
    fireEvent.click(screen.getByRole('button', { name: 'Completar' }));
    fireEvent.keyDown(screen.getByRole('button', { name: 'Abrir proyecto' }), { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: 'Abrir proyecto' }));
    expect(onToggle).toHaveBeenCalledTimes(1);
    expect(onOpen).not.toHaveBeenCalled();
    fireEvent.click(row);
    fireEvent.keyDown(row, { key: 'Enter' });
    expect(onOpen).toHaveBeenCalledTimes(2);
  });

  it('shows the meta line, three label chips, subtasks, and the overdue date', () => {
    const { row } = show();
    expect(row).toHaveTextContent('Web · Acme');
    expect(screen.getByText('Urgente')).toHaveStyle({ color: '#dc2626' });
    expect(screen.getByText('Sin definir')).toHaveStyle({ color: '#78716c' });
    expect(screen.queryByText('Cuarta')).toBeNull();
    expect(row).toHaveTextContent('1/3');
    expect(screen.getByTestId('task-date')).toHaveClass('text-danger');
  });

  it('marks a completed task, which is never overdue', () => {
    show({ completed: true, project_id: null });
    expect(screen.getByRole('button', { name: 'Marcar pendiente' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Abrir en tablero' })).toBeInTheDocument();
    expect(screen.getByText('Entregar logo')).toHaveClass('line-through');
    expect(screen.getByTestId('task-date')).not.toHaveClass('text-danger');
  });
});
