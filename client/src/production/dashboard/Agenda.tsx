import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import clsx from 'clsx';
import { CalendarCheck, ChevronLeft, ChevronRight } from 'lucide-react';
import { EmptyState, buttonClass, parseDateish } from '../../ui';
import type { DashboardTask } from './api';
import { addDays, longDay, weekHeading, weekOf, WEEKDAY_SHORT } from './text';

export interface AgendaProps {
  today: string;
  selected: string;
  onSelect(day: string): void;
  loading: boolean;
  overdue: DashboardTask[];
  dueByDay: ReadonlyMap<string, DashboardTask[]>;
  renderRow(task: DashboardTask): React.ReactNode;
  onCreateTask(): void;
}

const OVERDUE_SHOWN = 4;
const DUE_SHOWN = 5;

export function Agenda({
  today,
  selected,
  onSelect,
  loading,
  overdue,
  dueByDay,
  renderRow,
  onCreateTask,
}: AgendaProps) {
  const navigate = useNavigate();
  // The week on show; moving between weeks keeps the selected day.
  const [weekDay, setWeekDay] = useState(selected);
  const week = weekOf(weekDay);
  const isToday = selected === today;
  const showOverdue = isToday && overdue.length > 0;
  const due = dueByDay.get(selected) ?? [];
  const more = (n: number) => (
    <button
      type="button"
      onClick={() => navigate('/tareas')}
      className="px-2 py-1 text-xs font-medium text-brand"
    >
      {`Ver ${n} más`}
    </button>
  );

  return (
    <section className="rounded-2xl border border-line bg-panel p-4" aria-label="Agenda">
      <div className="mb-3 flex items-center gap-2">
        <h2 className="flex-1 text-sm font-semibold text-ink" data-testid="week-heading">
          {weekHeading(week)}
        </h2>
        <button
          type="button"
          aria-label="Semana anterior"
          onClick={() => setWeekDay(addDays(week[0], -7))}
          className="rounded-lg p-1 text-muted hover:bg-surface hover:text-ink"
        >
          <ChevronLeft aria-hidden className="h-4 w-4" />
        </button>
        <button
          type="button"
          onClick={() => {
            setWeekDay(today);
            onSelect(today);
          }}
          className="rounded-lg border border-line px-2 py-0.5 text-xs font-medium text-ink hover:bg-surface"
        >
          Hoy
        </button>
        <button
          type="button"
          aria-label="Semana siguiente"
          onClick={() => setWeekDay(addDays(week[0], 7))}
          className="rounded-lg p-1 text-muted hover:bg-surface hover:text-ink"
        >
          <ChevronRight aria-hidden className="h-4 w-4" />
        </button>
      </div>
      <div className="mb-4 grid grid-cols-7 gap-1">
        {week.map((day, i) => {
          const count = dueByDay.get(day)?.length ?? 0;
          const isSelected = day === selected;
          return (
            <button
              key={day}
              type="button"
              aria-pressed={isSelected}
              aria-label={longDay(parseDateish(day)!)}
              data-day={day}
              onClick={() => onSelect(day)}
              className={clsx(
                'flex flex-col items-center gap-0.5 rounded-xl py-1.5 text-xs',
                isSelected ? 'bg-brand text-white' : 'text-ink hover:bg-surface',
                day === today && !isSelected && 'ring-2 ring-brand',
              )}
            >
              <span className={isSelected ? 'text-white' : 'text-muted'}>{WEEKDAY_SHORT[i]}</span>
              <span className="text-sm font-semibold">{parseDateish(day)!.getDate()}</span>
              <span
                aria-hidden
                className={clsx(
                  'h-1 w-1 rounded-full',
                  count > 0 ? (isSelected ? 'bg-white' : 'bg-brand') : 'opacity-0',
                )}
              />
            </button>
          );
        })}
      </div>

      {loading ? (
        <div aria-busy="true" className="space-y-2">
          {[0, 1, 2, 3].map((i) => (
            <div
              key={i}
              data-testid="agenda-placeholder"
              className="h-11 animate-pulse rounded-xl bg-surface"
            />
          ))}
        </div>
      ) : !showOverdue && due.length === 0 ? (
        <EmptyState
          compact
          icon={<CalendarCheck />}
          title="Día despejado"
          description={
            isToday ? 'No tienes tareas con fecha para hoy.' : 'No hay tareas con fecha para este día.'
          }
          action={
            <button type="button" className={buttonClass.primary} onClick={onCreateTask}>
              Crear tarea
            </button>
          }
        />
      ) : (
        <>
          {showOverdue && (
            <div className="mb-3" data-testid="overdue-block">
              <p className="px-2 pb-1 text-xs font-semibold text-danger">{`Atrasadas · ${overdue.length}`}</p>
              {overdue.slice(0, OVERDUE_SHOWN).map(renderRow)}
              {overdue.length > OVERDUE_SHOWN && more(overdue.length - OVERDUE_SHOWN)}
            </div>
          )}
          <p className="px-2 pb-1 text-xs font-semibold text-muted" data-testid="day-caption">
            {isToday ? 'Hoy' : longDay(parseDateish(selected)!)}
          </p>
          {due.slice(0, DUE_SHOWN).map(renderRow)}
          {due.length > DUE_SHOWN && more(due.length - DUE_SHOWN)}
          {due.length === 0 && (
            <p className="px-2 py-2 text-xs text-muted">{`Nada más con fecha para ${isToday ? 'hoy' : 'este día'}.`}</p>
          )}
        </>
      )}
    </section>
  );
}
