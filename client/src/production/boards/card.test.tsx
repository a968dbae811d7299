import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import type { BoardTask } from './api';
import { CardBody, coverSource, type CardContext } from './Card';

vi.mock('canvas-confetti', () => ({ default: vi.fn() }));

const task = (over: Partial<BoardTask> = {}): BoardTask => ({
  id: 't1',
  board_id: 'b',
  column_id: 'c',
  project_id: 'p1',
  client_id: 'cl1',
  title: 'Portada',
  description: '<p>Una <b>línea</b></p>',
  assignee_id: null,
  due_date: null,
  start_date: null,
  recurrence: null,
  reminder: null,
  labels: [],
  completed: false,
  completed_at: null,
  pinned: false,
  position: 1,
  cover_url: null,
  created_by: null,
  created_at: '2025-01-01T00:00:00Z',
  client_approved: false,
  client_approved_at: null,
  subtasks: [],
  ...over,
});

function setup(t: BoardTask) {
  const ctx: CardContext = {
    membersById: new Map([['u1', { id: 'u1', full_name: 'Ana Ruiz', avatar_url: null }]]),
    labelsByName: new Map([
      ['Urgente', { id: 'l', name: 'Urgente', color: '#dc2626', priority: 'urgente', position: 1 }],
    ]),
    projectsById: new Map([['p1', { id: 'p1', name: 'Web', clientId: 'cl1', clientName: 'Acme' }]]),
    clientNames: { cl1: 'Acme' },
    onOpen: vi.fn(),
    onToggleComplete: vi.fn(() => false),
    onTogglePin: vi.fn(),
    onDelete: vi.fn(),
    onToggleSubtask: vi.fn(),
  };
  const onClick = vi.fn();
  render(
    <div onClick={onClick}>
      <CardBody task={t} assigneeIds={['u1', 'gone']} ctx={ctx} />
    </div>,
  );
  return { ctx, onClick };
}

describe('card', () => {
  it('shows plain description, five pending subtasks, six labels, project · client and assignees', () => {
    const subtasks = Array.from({ length: 8 }, (_, i) => ({
      id: `s${i}`,
      task_id: 't1',
      title: `Paso ${i}`,
      completed: i === 0,
      position: i,
    }));
    const labels = ['Urgente', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'];
    const { ctx, onClick } = setup(task({ subtasks, labels, client_approved: true }));
    expect(screen.getByText('Una línea')).toBeInTheDocument();
    expect(screen.getByText('1/8')).toBeInTheDocument();
    expect(screen.queryByText('Paso 0')).toBeNull();
    expect(screen.getByText('Paso 5')).toBeInTheDocument();
    expect(screen.queryByText('Paso 6')).toBeNull();
    expect(screen.getByText('+2 más')).toBeInTheDocument();
    expect(screen.getByText('Urgente')).toHaveStyle({ backgroundColor: '#dc2626' });
    expect(screen.getByText('a')).toHaveStyle({ backgroundColor: '#64748b' });
    expect(screen.queryByText('f')).toBeNull();
    expect(screen.getByText('+3 más')).toBeInTheDocument();
    expect(screen.getByText('Aprobada por cliente')).toBeInTheDocument();
    expect(screen.getByText('Web · Acme')).toBeInTheDocument();
    expect(screen.getByLabelText('Ana Ruiz')).toBeInTheDocument();

    // The card's own controls never reach the card's click (which opens the editor).
    fireEvent.click(screen.getByText('Paso 3'));
    fireEvent.click(screen.getByRole('button', { name: 'Fijar arriba' }));
    fireEvent.click(screen.getByRole('button', { name: 'Completar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Eliminar tarjeta' }));
    expect(ctx.onToggleSubtask).toHaveBeenCalledWith(expect.objectContaining({ id: 't1' }), 's3');
    expect(ctx.onTogglePin).toHaveBeenCalledTimes(1);
    expect(ctx.onToggleComplete).toHaveBeenCalledTimes(1);
    expect(ctx.onDelete).toHaveBeenCalledTimes(1);
    expect(onClick).not.toHaveBeenCalled();
  });

  it('marks completed and pinned cards', () => {
    setup(task({ completed: true, pinned: true }));
    expect(screen.getByText('Completada')).toBeInTheDocument();
    expect(screen.getByTestId('card-title')).toHaveClass('line-through');
    expect(screen.getByRole('button', { name: 'Quitar fijado' })).toHaveAttribute('title', 'Quitar fijado');
  });

  it('shows no cover for a file kept only on another computer', () => {
    expect(coverSource('vemra-local://c/t/a.webp')).toBeNull();
    expect(coverSource('https://files.example/a.webp')).toBe('https://files.example/a.webp');
    expect(coverSource(null)).toBeNull();
  });
});
