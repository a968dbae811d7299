// The notes screen's other areas: the month calendar, the daily feed, the list of all pages and
// a side panel.

import { useEffect, useState } from 'react';
import { CalendarDays, ChevronLeft, ChevronRight, FileText, Maximize2, X } from 'lucide-react';
import clsx from 'clsx';
import type { OpenPage } from './BlockText';
import { daysWithNotes, recentDailyPages, type NotePage } from './api';
import { dayKey, fromDayKey, monthGrid, MONTHS, shortDay } from './days';
import { Outliner } from './Outliner';

export const PageIcon = ({ page }: { page: NotePage }) =>
  page.is_journal ? (
    <CalendarDays size={14} aria-hidden className="shrink-0" />
  ) : (
    <FileText size={14} aria-hidden className="shrink-0" />
  );

export function CalendarPanel({
  company,
  refresh,
  onOpenDay,
  onClose,
}: {
  company: string;
  refresh: number;
  onOpenDay(d: Date): void;
  onClose(): void;
}) {
  const [month, setMonth] = useState(() => {
    const now = new Date();
    return { y: now.getFullYear(), m: now.getMonth() };
  });
  const [marked, setMarked] = useState<Set<string>>(new Set());
  const cells = monthGrid(month.y, month.m);
  const first = cells.find(Boolean)!;
  const last = cells.at(-1)!;
  useEffect(() => {
    let live = true;
    daysWithNotes(company, first, last).then(
      (s) => live && setMarked(s),
      () => live && setMarked(new Set()),
    );
    return () => {
      live = false;
    };
  }, [company, first, last, refresh]);
  const today = dayKey(new Date());
  const step = (d: number) =>
    setMonth(({ y, m }) => ({ y: m + d < 0 ? y - 1 : m + d > 11 ? y + 1 : y, m: (m + d + 12) % 12 }));
  return (
    <aside aria-label="Calendario" className="w-72 shrink-0 border-l border-line p-3">
      <div className="mb-2 flex items-center justify-between">
        <h2 className="font-semibold">Calendario</h2>
        <button type="button" title="Ocultar panel" className="text-muted" onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="mb-2 flex items-center justify-between">
        <button type="button" aria-label="Mes anterior" onClick={() => step(-1)}>
          <ChevronLeft size={16} aria-hidden />
        </button>
        <span className="text-sm font-medium" data-testid="calendar-title">
          {MONTHS[month.m]} {month.y}
        </span>
        <button type="button" aria-label="Mes siguiente" onClick={() => step(1)}>
          <ChevronRight size={16} aria-hidden />
        </button>
      </div>
      <div className="grid grid-cols-7 gap-0.5 text-center text-xs">
        {['L', 'M', 'X', 'J', 'V', 'S', 'D'].map((d) => (
          <span key={d} className="py-1 text-muted">
            {d}
          </span>
        ))}
        {cells.map((day, i) =>
          day ? (
            <button
              key={day}
              type="button"
              title={marked.has(day) ? 'Tiene notas' : 'Crear nota del día'}
              aria-current={day === today ? 'date' : undefined}
              className={clsx(
                'relative rounded py-1',
                day === today && 'bg-brand text-white',
                marked.has(day) && 'font-bold',
              )}
              onClick={() => onOpenDay(fromDayKey(day))}
            >
              {Number(day.slice(8))}
              {marked.has(day) && (
                <span className="absolute bottom-0.5 left-1/2 h-1 w-1 -translate-x-1/2 rounded-full bg-current" />
              )}
            </button>
          ) : (
            <span key={`b${i}`} />
          ),
        )}
      </div>
      <button
        type="button"
        className="mt-3 w-full rounded border border-line py-1 text-sm"
        onClick={() => onOpenDay(new Date())}
      >
        Ir a hoy
      </button>
    </aside>
  );
}

export function JournalsView(props: {
  company: string;
  pages: NotePage[];
  onOpen(p: NotePage): void;
  onOpenPage: OpenPage;
  onChanged(): void;
}) {
  const { company } = props;
  const [asked, setAsked] = useState(7);
  const [days, setDays] = useState<NotePage[] | null>(null);
  useEffect(() => {
    let live = true;
    recentDailyPages(company, asked).then(
      (d) => live && setDays(d),
      () => live && setDays((cur) => cur ?? []),
    );
    return () => {
      live = false;
    };
  }, [company, asked]);
  if (days === null) return <p className="p-6 text-muted">Cargando diarios…</p>;
  if (days.length === 0) return <p className="p-6 text-muted">Aún no hay entradas de diario.</p>;
  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-8 px-6 py-6">
      {days.map((p) => (
        <section key={p.id}>
          <button
            type="button"
            className="mb-2 flex items-center gap-2 text-xl font-semibold hover:text-brand"
            onClick={() => props.onOpen(p)}
          >
            <CalendarDays size={18} aria-hidden />
            {p.title}
          </button>
          <Outliner
            pageId={p.id}
            companyId={p.company_id}
            pages={props.pages}
            pageTitle={p.title}
            onOpenPage={props.onOpenPage}
            onChanged={props.onChanged}
          />
        </section>
      ))}
      {days.length >= asked && (
        <button
          type="button"
          className="self-center rounded border border-line px-3 py-1 text-sm"
          onClick={() => setAsked((n) => n + 7)}
        >
          Cargar más días
        </button>
      )}
    </div>
  );
}

export function AllPages({ pages, onPick }: { pages: NotePage[]; onPick(p: NotePage, side: boolean): void }) {
  return (
    <section className="mx-auto w-full max-w-3xl px-6 py-6">
      <h1 className="mb-4 text-2xl font-semibold">Lista de páginas</h1>
      {pages.length === 0 ? (
        <p className="text-muted">No hay páginas todavía.</p>
      ) : (
        <ul className="divide-y divide-line">
          {pages.map((p) => (
            <li key={p.id}>
              <button
                type="button"
                title="Shift+clic: abrir en panel lateral"
                className="flex w-full items-center gap-2 py-2 text-left hover:text-brand"
                onClick={(e) => onPick(p, e.shiftKey)}
              >
                <PageIcon page={p} />
                <span className="flex-1 truncate">{p.title}</span>
                <span className="text-sm text-muted">{shortDay(p.updated_at)}</span>
                <ChevronRight size={14} aria-hidden className="text-muted" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function SidePanel(props: {
  page: NotePage;
  pages: NotePage[];
  onMain(): void;
  onClose(): void;
  onOpenPage: OpenPage;
}) {
  const { page } = props;
  return (
    <aside
      aria-label={`Panel lateral: ${page.title}`}
      className="flex w-80 shrink-0 flex-col border-l border-line"
    >
      <div className="flex items-center gap-2 border-b border-line p-2">
        <PageIcon page={page} />
        <button
          type="button"
          title="Abrir como página principal"
          className="flex-1 truncate text-left font-medium"
          onClick={props.onMain}
        >
          {page.title}
        </button>
        <button type="button" title="Abrir en principal" className="text-muted" onClick={props.onMain}>
          <Maximize2 size={14} aria-hidden />
        </button>
        <button type="button" title="Cerrar" className="text-muted" onClick={props.onClose}>
          <X size={14} aria-hidden />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-auto p-3">
        <Outliner
          pageId={page.id}
          companyId={page.company_id}
          pages={props.pages}
          pageTitle={page.title}
          onOpenPage={props.onOpenPage}
        />
      </div>
    </aside>
  );
}
