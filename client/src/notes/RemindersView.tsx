// The list of pending reminders in three groups, and the row shared with the day's panel.

import { Bell, Check, FileText, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import type { OpenPage } from './BlockText';
import type { NotePage, NoteReminder } from './api';
import { groupReminders, isOverdue, listLabel } from './days';
import { toTime } from '../ui';

interface RowProps {
  reminder: NoteReminder;
  pages: NotePage[];
  timeOnly?: boolean;
  onOpenPage: OpenPage;
  onDone(r: NoteReminder): void;
  onRemove(r: NoteReminder): void;
}

export function ReminderRow({ reminder: r, pages, timeOnly, onOpenPage, onDone, onRemove }: RowProps) {
  const page = r.page_id ? pages.find((p) => p.id === r.page_id) : undefined;
  const overdue = isOverdue(r, new Date());
  return (
    <div className="flex items-center gap-2 py-1 text-sm" data-testid="reminder-row">
      <button
        type="button"
        title="Marcar como hecho"
        className="rounded-full border border-line p-0.5 text-muted hover:text-brand"
        onClick={() => onDone(r)}
      >
        <Check size={12} aria-hidden />
      </button>
      <span className="min-w-0 flex-1 truncate">{r.text || 'Recordatorio'}</span>
      <span
        className={clsx(
          'shrink-0 tabular-nums',
          overdue ? 'text-[#b42318] dark:text-[#e5484d]' : 'text-muted',
        )}
      >
        {timeOnly ? toTime(new Date(r.remind_at)) : listLabel(r.remind_at)}
      </span>
      {page && (
        <button
          type="button"
          className="flex shrink-0 items-center gap-1 text-brand hover:underline"
          onClick={() => onOpenPage(page.title, false)}
        >
          <FileText size={12} aria-hidden />
          {page.title}
        </button>
      )}
      <button
        type="button"
        title="Eliminar"
        className="shrink-0 text-muted hover:text-[#e5484d]"
        onClick={() => onRemove(r)}
      >
        <Trash2 size={14} aria-hidden />
      </button>
    </div>
  );
}

export function RemindersView(
  props: Omit<RowProps, 'reminder' | 'timeOnly'> & { reminders: NoteReminder[] },
) {
  const { reminders, ...row } = props;
  const groups = groupReminders(reminders, new Date());
  const sections: [string, NoteReminder[], boolean][] = [
    ['Atrasados', groups.overdue, true],
    ['Hoy', groups.today, false],
    ['Próximos', groups.upcoming, false],
  ];
  return (
    <section className="mx-auto w-full max-w-3xl px-6 py-6">
      <h1 className="mb-4 text-2xl font-semibold">Recordatorios</h1>
      {reminders.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-10 text-center text-muted">
          <Bell size={28} aria-hidden />
          <p>No tienes recordatorios pendientes.</p>
          <p className="text-sm">
            Crea uno desde cualquier bloque con <code className="rounded bg-surface px-1">/Recordatorio</code>{' '}
            o el botón 🔔.
          </p>
        </div>
      ) : (
        sections
          .filter(([, list]) => list.length > 0)
          .map(([label, list, red]) => (
            <div key={label} className="mb-4">
              <h2 className={clsx('mb-1 text-sm font-semibold', red && 'text-[#b42318] dark:text-[#e5484d]')}>
                {label} · {list.length}
              </h2>
              {list.map((r) => (
                <ReminderRow key={r.id} reminder={r} {...row} />
              ))}
            </div>
          ))
      )}
    </section>
  );
}
