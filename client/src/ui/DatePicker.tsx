import { useState, type ReactNode } from 'react';
import { CalendarDays, ChevronLeft, ChevronRight, X } from 'lucide-react';
import {
  autoUpdate,
  flip,
  FloatingPortal,
  offset,
  shift,
  useDismiss,
  useFloating,
  useInteractions,
  useRole,
} from '@floating-ui/react';
import clsx from 'clsx';
import { usePanelFocus } from './panelFocus';
import {
  chooseDay,
  chooseTime,
  formatLongEs,
  initialMonth,
  monthCells,
  monthName,
  timeOf,
  todayValue,
  WEEKDAY_INITIALS,
} from './datePickerModel';
import { toDay } from './days';

export interface DatePickerProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  clearable?: boolean;
  withTime?: boolean;
  trigger?: ReactNode;
  defaultOpen?: boolean;
  floating?: boolean;
}

export function DatePicker({
  value,
  onChange,
  placeholder = 'Sin fecha',
  clearable = true,
  withTime = false,
  trigger,
  defaultOpen = false,
  floating = true,
}: DatePickerProps) {
  const [open, setOpenState] = useState(defaultOpen);
  const [view, setView] = useState(() => initialMonth(value));
  const setOpen = (next: boolean) => {
    if (next) setView(initialMonth(value));
    setOpenState(next);
  };
  const { refs, elements, floatingStyles, context } = useFloating({
    open,
    onOpenChange: setOpen,
    placement: 'bottom-start',
    middleware: [offset(6), flip({ padding: 8 }), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  const { getReferenceProps, getFloatingProps } = useInteractions([useDismiss(context), useRole(context)]);
  usePanelFocus(open ? elements.floating : null, elements.domReference);

  const pick = (next: string, close: boolean) => {
    onChange(next);
    if (close) setOpen(false);
  };
  const today = toDay(new Date());
  const selectedDay = value.slice(0, 10);
  const move = (delta: number) =>
    setView(({ year, month }) => {
      const d = new Date(year, month + delta, 1);
      return { year: d.getFullYear(), month: d.getMonth() };
    });

  const panel = (
    <div
      ref={refs.setFloating}
      style={floating ? floatingStyles : undefined}
      className="z-50 w-64 rounded-2xl border border-line bg-panel p-3 shadow-xl"
      aria-label="Calendario"
      {...getFloatingProps()}
    >
      <div className="mb-2 flex items-center justify-between">
        <button
          type="button"
          aria-label="Mes anterior"
          onClick={() => move(-1)}
          className="rounded p-1 hover:bg-slate-100 dark:hover:bg-slate-800"
        >
          <ChevronLeft className="h-4 w-4" />
        </button>
        <span className="text-sm font-semibold text-ink">
          {monthName(view.month)} {view.year}
        </span>
        <button
          type="button"
          aria-label="Mes siguiente"
          onClick={() => move(1)}
          className="rounded p-1 hover:bg-slate-100 dark:hover:bg-slate-800"
        >
          <ChevronRight className="h-4 w-4" />
        </button>
      </div>
      <div className="grid grid-cols-7 gap-0.5 text-center text-[11px] text-muted">
        {WEEKDAY_INITIALS.map((d) => (
          <span key={d}>{d}</span>
        ))}
      </div>
      <div className="mt-1 grid grid-cols-7 gap-0.5 text-center text-xs">
        {monthCells(view.year, view.month).map((day, i) => {
          if (day === null) return <span key={`b${i}`} />;
          const iso = toDay(new Date(view.year, view.month, day));
          return (
            <button
              key={iso}
              type="button"
              onClick={() => pick(chooseDay(value, view.year, view.month, day, withTime), true)}
              className={clsx(
                'h-8 rounded-lg',
                iso === today ? 'bg-brand text-white' : 'text-ink hover:bg-slate-100 dark:hover:bg-slate-800',
                iso === selectedDay && 'ring-2 ring-brand ring-offset-1 ring-offset-panel',
              )}
            >
              {day}
            </button>
          );
        })}
      </div>
      {withTime && (
        <label className="mt-2 flex items-center justify-between gap-2 text-xs text-muted">
          Hora
          <input
            type="time"
            value={timeOf(value) ?? '09:00'}
            onChange={(e) => e.target.value && pick(chooseTime(value, e.target.value), false)}
            className="rounded-lg border border-line bg-panel px-2 py-1 text-ink"
          />
        </label>
      )}
      <div className="mt-2 flex justify-between text-xs">
        <button
          type="button"
          onClick={() => pick(todayValue(withTime), true)}
          className="font-medium text-brand"
        >
          Hoy
        </button>
        {clearable && value && (
          <button type="button" onClick={() => pick('', true)} className="text-muted hover:text-ink">
            Limpiar
          </button>
        )}
      </div>
    </div>
  );

  return (
    // An inline panel opens under the trigger row; a floating one is drawn above the page.
    <div className="relative inline-flex flex-col items-start gap-2">
      <div className="inline-flex items-center gap-1">
        <button
          ref={refs.setReference}
          type="button"
          onClick={() => setOpen(!open)}
          className={
            trigger
              ? undefined
              : 'flex items-center gap-1.5 rounded-xl border border-line bg-panel px-3 py-1.5 text-sm'
          }
          {...getReferenceProps()}
        >
          {trigger ?? (
            <>
              <CalendarDays className="h-4 w-4 text-muted" />
              {value ? (
                <span className="text-ink">{formatLongEs(value)}</span>
              ) : (
                <span className="text-muted">{placeholder}</span>
              )}
            </>
          )}
        </button>
        {clearable && value && !trigger && (
          <button
            type="button"
            aria-label="Quitar fecha"
            onClick={() => onChange('')}
            className="rounded p-0.5 text-muted hover:text-ink"
          >
            <X className="h-3.5 w-3.5" />
          </button>
        )}
      </div>
      {open && (floating ? <FloatingPortal>{panel}</FloatingPortal> : panel)}
    </div>
  );
}
