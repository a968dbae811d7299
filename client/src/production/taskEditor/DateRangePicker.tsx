import { useState } from 'react';
import { autoUpdate, flip, FloatingPortal, offset, shift, useDismiss, useFloating, useInteractions, useRole } from '@floating-ui/react';
import { CalendarDays, ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight, X } from 'lucide-react';
import clsx from 'clsx';
import { format } from 'date-fns';
import { es } from 'date-fns/locale';
import { parseDateish, todayLocal } from '../../ui';
import { RECURRENCES, REMINDERS, timeOf, type Recurrence, type Reminder } from '../records';
import {
  CLEARED,
  dayRole,
  fieldText,
  monthGrid,
  openingState,
  pickDay,
  setTime,
  shiftMonth,
  switchField,
  switchTime,
  triggerText,
  PLACEHOLDER,
  type Field,
} from './dateRange';
import type { DateRange } from './workingCopy';

const WEEKDAYS = ['lun', 'mar', 'mié', 'jue', 'vie', 'sáb', 'dom'];

/** The "Fechas" field: a trigger with a clear button, and a panel that edits a copy. */
export function DateRangePicker({ value, onChange }: { value: DateRange; onChange: (value: DateRange) => void }) {
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState(value);
  const [month, setMonth] = useState('');
  const [active, setActive] = useState<Field>('due');
  const today = todayLocal();

  const { refs, floatingStyles, context } = useFloating({
    open,
    onOpenChange: setOpen,
    placement: 'bottom-start',
    middleware: [offset(6), flip({ padding: 8 }), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  const { getReferenceProps, getFloatingProps } = useInteractions([useDismiss(context), useRole(context)]);

  const openPanel = () => {
    const start = openingState(value, today);
    setDraft(value);
    setMonth(start.month);
    setActive(start.active);
    setOpen(true);
  };
  const apply = (next: DateRange) => {
    onChange(next);
    setOpen(false);
  };
  const empty = !value.start && !value.due;
  const monthDate = month ? parseDateish(month)! : new Date();
  const dueTime = timeOf(draft.due);

  return (
    <div className="flex items-center gap-1">
      <button
        ref={refs.setReference}
        type="button"
        {...getReferenceProps({ onClick: () => (open ? setOpen(false) : openPanel()) })}
        className={clsx(
          'flex min-w-0 flex-1 items-center gap-2 rounded-xl border border-line bg-panel px-3 py-2 text-left text-sm',
          empty && 'text-muted',
        )}
      >
        <CalendarDays aria-hidden className="h-4 w-4 shrink-0" />
        <span className="truncate">{triggerText(value)}</span>
      </button>
      {!empty && (
        <button
          type="button"
          aria-label="Quitar fechas"
          onClick={() => onChange(CLEARED)}
          className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
        >
          <X aria-hidden className="h-4 w-4" />
        </button>
      )}
      {open && (
        <FloatingPortal>
          <div
            ref={refs.setFloating}
            style={floatingStyles}
            aria-label={PLACEHOLDER}
            className="z-[800] w-80 space-y-3 rounded-2xl border border-line bg-panel p-3 text-sm text-ink shadow-xl"
            {...getFloatingProps()}
          >
            <div className="flex items-center gap-1">
              <Step label="Año anterior" onClick={() => setMonth(shiftMonth(month, -12))} icon={ChevronsLeft} />
              <Step label="Mes anterior" onClick={() => setMonth(shiftMonth(month, -1))} icon={ChevronLeft} />
              <span className="flex-1 text-center font-semibold capitalize">
                {format(monthDate, 'MMMM yyyy', { locale: es })}
              </span>
              <Step label="Mes siguiente" onClick={() => setMonth(shiftMonth(month, 1))} icon={ChevronRight} />
              <Step label="Año siguiente" onClick={() => setMonth(shiftMonth(month, 12))} icon={ChevronsRight} />
            </div>
            <div className="grid grid-cols-7 text-center text-xs">
              {WEEKDAYS.map((d) => (
                <span key={d} className="pb-1 text-muted">
                  {d}
                </span>
              ))}
              {monthGrid(month).map((day) => {
                const role = dayRole(day, draft);
                const end = role === 'start' || role === 'due';
                return (
                  <button
                    key={day}
                    type="button"
                    aria-label={day}
                    aria-pressed={end}
                    onClick={() => setDraft(pickDay(draft, active, day))}
                    className={clsx(
                      'h-8 text-xs',
                      day.slice(0, 7) !== month.slice(0, 7) && !end && 'text-muted',
                      end && 'bg-brand text-white',
                      role === 'start' && 'rounded-l-full',
                      role === 'due' && 'rounded-r-full',
                      role === 'start' && !draft.due && 'rounded-full',
                      role === 'due' && !draft.start && 'rounded-full',
                      role === 'between' && 'bg-brand/15',
                      !role && 'rounded-full hover:bg-surface',
                      !end && day === today && 'font-bold text-brand',
                    )}
                  >
                    {Number(day.slice(8))}
                  </button>
                );
              })}
            </div>
            <SwitchRow
              title="Fecha de inicio"
              value={draft.start}
              active={active === 'start'}
              onFocus={() => setActive('start')}
              onSwitch={(on) => setDraft(switchField(draft, 'start', on, today))}
            />
            <SwitchRow
              title="Fecha de vencimiento"
              value={draft.due}
              active={active === 'due'}
              onFocus={() => setActive('due')}
              onSwitch={(on) => setDraft(switchField(draft, 'due', on, today))}
            />
            {draft.due && (
              <div className="flex items-center gap-2">
                <Toggle label="Incluir hora" on={dueTime !== null} onChange={(on) => setDraft(switchTime(draft, on))} />
                <span className="flex-1">Incluir hora</span>
                {dueTime !== null && (
                  <input
                    type="time"
                    aria-label="Hora"
                    value={dueTime}
                    onChange={(e) => setDraft(setTime(draft, e.target.value))}
                    className="rounded-lg border border-line bg-panel px-2 py-1"
                  />
                )}
              </div>
            )}
            <div className="space-y-1">
              <span aria-hidden className="block text-xs font-semibold text-muted">Periódico</span>
              <select
                aria-label="Periódico"
                value={draft.recurrence}
                onChange={(e) => setDraft({ ...draft, recurrence: e.target.value as Recurrence })}
                className="w-full rounded-lg border border-line bg-panel px-2 py-1.5"
              >
                {RECURRENCES.map((r) => (
                  <option key={r.value} value={r.value}>
                    {r.label}
                  </option>
                ))}
              </select>
            </div>
            <div className="space-y-1">
              <span aria-hidden className="block text-xs font-semibold text-muted">Crear recordatorio</span>
              <select
                aria-label="Crear recordatorio"
                value={draft.reminder}
                onChange={(e) => setDraft({ ...draft, reminder: e.target.value as Reminder })}
                className="w-full rounded-lg border border-line bg-panel px-2 py-1.5"
              >
                {REMINDERS.map((r) => (
                  <option key={r.value} value={r.value}>
                    {r.label}
                  </option>
                ))}
              </select>
            </div>
            <p className="text-xs text-muted">Se enviarán recordatorios a todos los miembros y seguidores de esta tarjeta.</p>
            <div className="flex gap-2">
              <button type="button" onClick={() => apply(draft)} className="flex-1 rounded-xl bg-brand py-1.5 font-medium text-white">
                Guardar
              </button>
              <button type="button" onClick={() => apply(CLEARED)} className="flex-1 rounded-xl border border-line py-1.5">
                Quitar
              </button>
            </div>
          </div>
        </FloatingPortal>
      )}
    </div>
  );
}

function Step({ label, onClick, icon: Icon }: { label: string; onClick: () => void; icon: typeof ChevronLeft }) {
  return (
    <button type="button" aria-label={label} onClick={onClick} className="rounded-lg p-1 text-muted hover:bg-surface hover:text-ink">
      <Icon aria-hidden className="h-4 w-4" />
    </button>
  );
}

function Toggle({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={() => onChange(!on)}
      className={clsx('relative h-5 w-9 shrink-0 rounded-full transition', on ? 'bg-brand' : 'bg-slate-300 dark:bg-slate-600')}
    >
      <span className={clsx('absolute top-0.5 h-4 w-4 rounded-full bg-white transition', on ? 'left-[18px]' : 'left-0.5')} />
    </button>
  );
}

function SwitchRow({
  title,
  value,
  active,
  onFocus,
  onSwitch,
}: {
  title: string;
  value: string | null;
  active: boolean;
  onFocus: () => void;
  onSwitch: (on: boolean) => void;
}) {
  return (
    <div className="flex items-center gap-2">
      <Toggle label={title} on={value !== null} onChange={onSwitch} />
      <span className="flex-1">{title}</span>
      <input
        readOnly
        value={fieldText(value)}
        placeholder="D/M/AAAA"
        aria-label={`${title} (D/M/AAAA)`}
        onClick={onFocus}
        className={clsx('w-28 rounded-lg border bg-panel px-2 py-1', active ? 'border-brand ring-1 ring-brand' : 'border-line')}
      />
    </div>
  );
}
