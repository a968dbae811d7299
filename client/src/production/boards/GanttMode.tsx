import { useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { ChartGantt } from 'lucide-react';
import clsx from 'clsx';
import { EmptyState, parseDateish, todayLocal } from '../../ui';
import { DEFAULT_COLUMN_COLOR } from '../records';
import type { BoardColumn, BoardTask } from './api';
import { monthTitle } from './CalendarMode';
import {
  addDays,
  barOf,
  DAY_WIDTH,
  daysBetween,
  dragShift,
  draggedBar,
  ganttAxis,
  rescheduleFields,
  type Bar,
  type DragKind,
} from './gantt';

const ROW = 32;
const GROUP_ROW = 28;
const HEAD_ROW = 22;
const LIST_WIDTH = 240;
const EDGE = 7;
const HINT = '  ·  arrastra el centro para mover, los bordes para cambiar inicio/fin';

interface Drag {
  task: BoardTask;
  bar: Bar;
  kind: DragKind;
  x0: number;
  counted: boolean;
  shift: number;
}

export function GanttMode({
  tasks,
  columns,
  onOpen,
  onReschedule,
}: {
  tasks: BoardTask[];
  columns: BoardColumn[];
  onOpen(task: BoardTask): void;
  onReschedule(task: BoardTask, fields: { start_date?: string | null; due_date?: string | null }): void;
}) {
  const groups = useMemo(() => {
    const withBars = tasks
      .map((t) => ({ task: t, bar: barOf(t) }))
      .filter((r): r is { task: BoardTask; bar: Bar } => !!r.bar);
    return columns
      .map((column) => ({ column, rows: withBars.filter((r) => r.task.column_id === column.id) }))
      .filter((g) => g.rows.length > 0);
  }, [tasks, columns]);
  const axis = useMemo(() => ganttAxis(groups.flatMap((g) => g.rows.map((r) => r.bar))), [groups]);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);

  if (!axis)
    return (
      <div className="rounded-2xl border border-line bg-panel">
        <EmptyState
          icon={<ChartGantt />}
          title="Nada que mostrar en el Gantt"
          description="Asigna fecha de inicio y/o entrega a tus tarjetas para verlas aquí como barras de tiempo."
        />
      </div>
    );

  const days = Array.from({ length: axis.days }, (_, i) => addDays(axis.start, i));
  const today = todayLocal();
  const todayIndex = daysBetween(axis.start, today);
  const width = axis.days * DAY_WIDTH;
  const months: { key: string; label: string; from: number; length: number }[] = [];
  days.forEach((d, i) => {
    const key = d.slice(0, 7);
    const last = months.at(-1);
    if (last?.key === key) last.length += 1;
    else
      months.push({
        key,
        label: monthTitle(Number(d.slice(0, 4)), Number(d.slice(5, 7)) - 1),
        from: i,
        length: 1,
      });
  });

  const setDragState = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  const begin = (e: ReactPointerEvent, task: BoardTask, bar: Bar, kind: DragKind) => {
    e.preventDefault();
    e.stopPropagation();
    setDragState({ task, bar, kind, x0: e.clientX, counted: false, shift: 0 });
  };

  const move = (e: ReactPointerEvent) => {
    const d = dragRef.current;
    if (!d) return;
    const shift = dragShift(e.clientX - d.x0);
    const counted = d.counted || shift !== null;
    const next = { ...d, counted, shift: counted ? Math.round((e.clientX - d.x0) / DAY_WIDTH) : 0 };
    if (next.counted !== d.counted || next.shift !== d.shift) setDragState(next);
  };

  const end = () => {
    const d = dragRef.current;
    if (!d) return;
    setDragState(null);
    if (!d.counted) return onOpen(d.task);
    if (d.shift === 0) return;
    onReschedule(d.task, rescheduleFields(d.task, d.bar, draggedBar(d.bar, d.kind, d.shift), d.kind));
  };

  const x = (day: string) => daysBetween(axis.start, day) * DAY_WIDTH;

  return (
    <div
      data-testid="gantt"
      className="h-full overflow-auto rounded-2xl border border-line bg-panel select-none"
      onPointerMove={move}
      onPointerUp={end}
      onPointerLeave={end}
    >
      <div className="relative" style={{ width: LIST_WIDTH + width }}>
        {/* Header: months, then day numbers. */}
        <div className="sticky top-0 z-20 flex bg-panel">
          <div
            className="sticky left-0 z-30 flex shrink-0 items-end border-b border-r border-line bg-panel px-3 pb-1 text-xs font-semibold text-muted"
            style={{ width: LIST_WIDTH, height: HEAD_ROW * 2 }}
          >
            Tarea
          </div>
          <div className="relative shrink-0 border-b border-line" style={{ width, height: HEAD_ROW * 2 }}>
            {months.map((m) => (
              <div
                key={m.key}
                className="absolute top-0 truncate border-r border-line px-2 text-[11px] font-semibold leading-[22px] text-ink"
                style={{ left: m.from * DAY_WIDTH, width: m.length * DAY_WIDTH, height: HEAD_ROW }}
              >
                {m.label}
              </div>
            ))}
            {days.map((d, i) => {
              const weekday = parseDateish(d)!.getDay();
              return (
                <div
                  key={d}
                  className={clsx(
                    'absolute text-center text-[10px] leading-[22px]',
                    d === today ? 'font-bold text-brand' : 'text-muted',
                    (weekday === 0 || weekday === 6) && 'bg-slate-500/10',
                  )}
                  style={{ left: i * DAY_WIDTH, top: HEAD_ROW, width: DAY_WIDTH, height: HEAD_ROW }}
                >
                  {Number(d.slice(8, 10))}
                </div>
              );
            })}
          </div>
        </div>

        {/* Body. */}
        <div className="relative">
          <div className="pointer-events-none absolute inset-y-0" style={{ left: LIST_WIDTH, width }}>
            {days.map((d, i) => {
              const weekday = parseDateish(d)!.getDay();
              return weekday === 0 || weekday === 6 ? (
                <div
                  key={d}
                  className="absolute inset-y-0 bg-slate-500/10"
                  style={{ left: i * DAY_WIDTH, width: DAY_WIDTH }}
                />
              ) : null;
            })}
            {todayIndex >= 0 && todayIndex < axis.days && (
              <div
                data-testid="gantt-today"
                className="absolute inset-y-0 w-0.5 bg-red-500/70"
                style={{ left: todayIndex * DAY_WIDTH + DAY_WIDTH / 2 }}
              />
            )}
          </div>

          {groups.map(({ column, rows }) => (
            <div key={column.id}>
              <div className="flex" style={{ height: GROUP_ROW }}>
                <div
                  className="sticky left-0 z-10 flex shrink-0 items-center gap-2 border-r border-line bg-panel px-3 text-xs font-semibold text-ink"
                  style={{ width: LIST_WIDTH }}
                >
                  <span
                    className="h-2.5 w-2.5 rounded-full"
                    style={{ backgroundColor: column.color || DEFAULT_COLUMN_COLOR }}
                  />
                  <span className="truncate">{column.name}</span>
                </div>
              </div>
              {rows.map(({ task, bar }) => {
                const shown = drag?.task.id === task.id ? draggedBar(bar, drag.kind, drag.shift) : bar;
                const color = column.color || DEFAULT_COLUMN_COLOR;
                const left = x(shown.start);
                const barWidth = (daysBetween(shown.start, shown.end) + 1) * DAY_WIDTH;
                return (
                  <div key={task.id} className="flex border-t border-line/60" style={{ height: ROW }}>
                    <button
                      type="button"
                      onClick={() => onOpen(task)}
                      className={clsx(
                        'sticky left-0 z-10 shrink-0 truncate border-r border-line bg-panel px-3 text-left text-xs text-ink hover:text-brand',
                        task.completed && 'text-muted line-through',
                      )}
                      style={{ width: LIST_WIDTH }}
                    >
                      {task.title}
                    </button>
                    <div className="relative shrink-0" style={{ width }}>
                      <div
                        data-testid="gantt-bar"
                        data-task-id={task.id}
                        title={`${task.title} · ${shown.start} → ${shown.end}${HINT}`}
                        className="absolute top-1 flex cursor-grab items-center overflow-hidden rounded-md border text-[11px] font-medium text-ink"
                        style={{
                          left: left + 2,
                          width: barWidth - 4,
                          height: ROW - 8,
                          backgroundColor: `${color}4d`,
                          borderColor: color,
                        }}
                        onPointerDown={(e) => begin(e, task, bar, 'move')}
                      >
                        <span
                          className="absolute inset-y-0 left-0 cursor-ew-resize"
                          style={{ width: EDGE }}
                          onPointerDown={(e) => begin(e, task, bar, 'start')}
                        />
                        <span className="truncate px-2">{task.title}</span>
                        <span
                          className="absolute inset-y-0 right-0 cursor-ew-resize"
                          style={{ width: EDGE }}
                          onPointerDown={(e) => begin(e, task, bar, 'end')}
                        />
                      </div>
                    </div>
                  </div>
                );
              })}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
