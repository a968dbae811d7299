import { useMemo, useState } from 'react';
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
} from '@dnd-kit/core';
import { ChevronLeft, ChevronRight, PanelRightClose, PanelRightOpen } from 'lucide-react';
import clsx from 'clsx';
import { MONTH_NAMES, textOn, todayLocal } from '../../ui';
import { DEFAULT_COLUMN_COLOR } from '../records';
import type { BoardColumn, BoardTask } from './api';
import { calendarGrid } from './calendar';

const WEEKDAYS = ['lun', 'mar', 'mié', 'jue', 'vie', 'sáb', 'dom'];
const HIDE_PANEL = 'Ocultar panel y ensanchar el calendario';

export const monthTitle = (year: number, month: number) =>
  `${MONTH_NAMES[month][0].toUpperCase()}${MONTH_NAMES[month].slice(1)} ${year}`;

/** The day of a due value, or null when it has none that reads as a day. */
const dueDay = (t: BoardTask) =>
  t.due_date && /^\d{4}-\d{2}-\d{2}/.test(t.due_date) ? t.due_date.slice(0, 10) : null;

export function CalendarMode({
  tasks,
  columns,
  onOpen,
  onReschedule,
}: {
  tasks: BoardTask[];
  columns: BoardColumn[];
  onOpen(task: BoardTask): void;
  onReschedule(task: BoardTask, fields: { due_date: string }): void;
}) {
  const now = new Date();
  const today = todayLocal(now);
  const [month, setMonth] = useState({ year: now.getFullYear(), month: now.getMonth() });
  const [panel, setPanel] = useState(true);
  const [dragged, setDragged] = useState<BoardTask | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }));

  const grid = useMemo(() => calendarGrid(month.year, month.month), [month]);
  const colorOf = useMemo(() => {
    const colors = new Map(columns.map((c) => [c.id, c.color]));
    return (t: BoardTask) => colors.get(t.column_id) ?? DEFAULT_COLUMN_COLOR;
  }, [columns]);
  const byDay = useMemo(() => {
    const map = new Map<string, BoardTask[]>();
    for (const t of tasks) {
      const day = dueDay(t);
      if (day) map.set(day, [...(map.get(day) ?? []), t]);
    }
    return map;
  }, [tasks]);
  const undated = tasks.filter((t) => !t.due_date);
  const perCell = panel ? 3 : 6;

  const shift = (n: number) =>
    setMonth(({ year, month: m }) => {
      const d = new Date(year, m + n, 1);
      return { year: d.getFullYear(), month: d.getMonth() };
    });
  const isCurrent = month.year === now.getFullYear() && month.month === now.getMonth();

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    const task = tasks.find((t) => t.id === active.id);
    if (task && over && typeof over.id === 'string' && over.id !== dueDay(task))
      onReschedule(task, { due_date: over.id });
  };

  return (
    <DndContext
      sensors={sensors}
      onDragStart={({ active }) => setDragged(tasks.find((t) => t.id === active.id) ?? null)}
      onDragEnd={onDragEnd}
      onDragCancel={() => setDragged(null)}
    >
      <div className="flex h-full min-h-0 gap-3">
        <div className="flex min-w-0 flex-1 flex-col rounded-2xl border border-line bg-panel">
          <div className="flex items-center gap-2 border-b border-line px-4 py-2.5">
            <h2 data-testid="calendar-title" className="text-base font-semibold text-ink">
              {monthTitle(month.year, month.month)}
            </h2>
            <span className="flex-1" />
            <button
              type="button"
              aria-pressed={isCurrent}
              onClick={() => setMonth({ year: now.getFullYear(), month: now.getMonth() })}
              className="rounded-lg border border-line px-2.5 py-1 text-xs font-medium text-ink hover:bg-surface"
            >
              Hoy
            </button>
            <button
              type="button"
              aria-label="Mes anterior"
              onClick={() => shift(-1)}
              className="rounded-lg p-1 text-muted hover:bg-surface hover:text-ink"
            >
              <ChevronLeft aria-hidden className="h-4 w-4" />
            </button>
            <button
              type="button"
              aria-label="Mes siguiente"
              onClick={() => shift(1)}
              className="rounded-lg p-1 text-muted hover:bg-surface hover:text-ink"
            >
              <ChevronRight aria-hidden className="h-4 w-4" />
            </button>
            {!panel && (
              <button
                type="button"
                onClick={() => setPanel(true)}
                className="flex items-center gap-1 rounded-lg border border-line px-2.5 py-1 text-xs font-medium text-ink hover:bg-surface"
              >
                <PanelRightOpen aria-hidden className="h-3.5 w-3.5" />
                {HIDE_PANEL}
              </button>
            )}
          </div>
          <div className="grid grid-cols-7 border-b border-line text-center text-[11px] font-medium text-muted">
            {WEEKDAYS.map((d) => (
              <div key={d} className="py-1.5">
                {d}
              </div>
            ))}
          </div>
          <div
            className="grid min-h-0 flex-1 grid-cols-7"
            style={{ gridTemplateRows: `repeat(${grid.length}, minmax(0, 1fr))` }}
          >
            {grid.flat().map((cell) => (
              <DayCell key={cell.day} day={cell.day} inMonth={cell.inMonth} today={cell.day === today}>
                {(byDay.get(cell.day) ?? []).slice(0, perCell).map((t) => (
                  <Chip key={t.id} task={t} color={colorOf(t)} onOpen={onOpen} />
                ))}
                {(byDay.get(cell.day)?.length ?? 0) > perCell && (
                  <p className="px-1 text-[10px] text-muted">+{byDay.get(cell.day)!.length - perCell} más</p>
                )}
              </DayCell>
            ))}
          </div>
        </div>
        {panel && (
          <aside className="flex w-64 shrink-0 flex-col rounded-2xl border border-line bg-panel">
            <div className="flex items-center gap-2 border-b border-line px-3 py-2.5">
              <h3 className="flex-1 text-sm font-semibold text-ink">Sin fecha ({undated.length})</h3>
              <button
                type="button"
                title={HIDE_PANEL}
                aria-label={HIDE_PANEL}
                onClick={() => setPanel(false)}
                className="rounded-lg p-1 text-muted hover:bg-surface hover:text-ink"
              >
                <PanelRightClose aria-hidden className="h-4 w-4" />
              </button>
            </div>
            <div className="min-h-0 flex-1 space-y-1.5 overflow-y-auto p-2.5">
              {undated.length ? (
                <>
                  <p className="pb-1 text-[11px] text-muted">
                    Arrastra una tarjeta a un día para asignarle fecha de entrega.
                  </p>
                  {undated.map((t) => (
                    <Chip key={t.id} task={t} color={colorOf(t)} onOpen={onOpen} large />
                  ))}
                </>
              ) : (
                <p className="py-6 text-center text-sm text-muted">Todo tiene fecha 🎉</p>
              )}
            </div>
          </aside>
        )}
      </div>
      <DragOverlay dropAnimation={null}>
        {dragged && <ChipFace task={dragged} color={colorOf(dragged)} />}
      </DragOverlay>
    </DndContext>
  );
}

function DayCell({
  day,
  inMonth,
  today,
  children,
}: {
  day: string;
  inMonth: boolean;
  today: boolean;
  children: React.ReactNode;
}) {
  const { setNodeRef, isOver } = useDroppable({ id: day });
  return (
    <div
      ref={setNodeRef}
      data-day={day}
      className={clsx(
        'min-h-0 space-y-0.5 overflow-hidden border-b border-r border-line p-1',
        !inMonth && 'bg-surface',
        isOver && 'bg-brand/10 ring-2 ring-inset ring-brand',
      )}
    >
      <p
        className={clsx(
          'mb-0.5 flex h-5 w-5 items-center justify-center rounded-full text-[11px]',
          today ? 'bg-brand font-semibold text-white' : 'text-muted',
        )}
      >
        {Number(day.slice(8, 10))}
      </p>
      {children}
    </div>
  );
}

function ChipFace({ task, color, large }: { task: BoardTask; color: string; large?: boolean }) {
  return (
    <span
      className={clsx(
        'block truncate rounded-md px-1.5 font-medium shadow-sm',
        large ? 'py-1 text-xs' : 'py-0.5 text-[11px]',
        task.completed && 'line-through',
      )}
      style={{ backgroundColor: color, color: textOn(color) }}
    >
      {task.title}
    </span>
  );
}

function Chip({
  task,
  color,
  onOpen,
  large,
}: {
  task: BoardTask;
  color: string;
  onOpen(task: BoardTask): void;
  large?: boolean;
}) {
  const { setNodeRef, listeners, attributes, isDragging } = useDraggable({ id: task.id });
  return (
    <div
      ref={setNodeRef}
      data-testid="calendar-chip"
      className={clsx('cursor-pointer touch-none', isDragging && 'opacity-30')}
      onClick={() => onOpen(task)}
      {...listeners}
      {...attributes}
    >
      <ChipFace task={task} color={color} large={large} />
    </div>
  );
}
