// The notes screen: sidebar, the open page (or the daily feed, all pages, reminders), side panels
// and the calendar. It opens today's daily page on entry and on every workspace switch.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Bell, CalendarDays, CalendarRange, List, Plus } from 'lucide-react';
import clsx from 'clsx';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { cacheKeys } from '../core/cache/keys';
import { useConfirm } from '../ui';
import {
  createReminder,
  dailyPage,
  deletePage,
  deleteReminder,
  forgetReferencedBlocks,
  getOrCreatePage,
  renamePage,
  setFavorite,
  updateReminder,
  usePages,
  useReminders,
  type NotePage,
  type NoteReminder,
} from './api';
import type { ReminderHooks } from './Outliner';
import { AllPages, CalendarPanel, JournalsView, PageIcon, SidePanel } from './Panels';
import { PageView } from './PageView';
import { RemindersView } from './RemindersView';
import {
  CALENDAR_KEY,
  freeTitle,
  pushFront,
  readCalendarOpen,
  readRecent,
  RECENT_MAX,
  SIDE_MAX,
  writeRecent,
} from './screen';
import { flushAllPages, onSaveFailure, openStore } from './store';
import type { WriteResult } from '../core/backend/write';

type View = 'page' | 'journals' | 'all' | 'reminders';

export function NotesScreen() {
  const { activeCompanyId } = useSession();
  // A workspace switch starts the screen over: its recents, no side panels, today's page.
  return <Screen key={activeCompanyId ?? ''} company={activeCompanyId} />;
}

function Screen({ company }: { company: string | null }) {
  const { user } = useSession();
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const { dialog, ask } = useConfirm();
  const pagesQuery = usePages(company);
  const pages = useMemo(() => pagesQuery.data ?? [], [pagesQuery.data]);
  const remindersData = useReminders(company).data;
  const reminders = useMemo(() => remindersData ?? [], [remindersData]);

  const [current, setCurrent] = useState<NotePage | null>(null);
  const [view, setView] = useState<View>('page');
  const [search, setSearch] = useState('');
  const [refresh, setRefresh] = useState(0);
  const [calendarOpen, setCalendarOpen] = useState(() => readCalendarOpen(localStorage));
  const [side, setSide] = useState<string[]>([]);
  const [recent, setRecent] = useState<string[]>(() => (company ? readRecent(localStorage, company) : []));
  const [entryFailed, setEntryFailed] = useState(false);
  const titleRef = useRef<HTMLInputElement | null>(null);
  const refreshTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const fail = useCallback((message: string) => toast(message, 'error'), [toast]);
  const refreshPages = useCallback(
    () => queryClient.invalidateQueries({ queryKey: cacheKeys.notePages(company ?? undefined) }),
    [queryClient, company],
  );
  const refreshReminders = useCallback(
    () => queryClient.invalidateQueries({ queryKey: cacheKeys.noteReminders(company ?? undefined) }),
    [queryClient, company],
  );

  useEffect(() => forgetReferencedBlocks(user?.id ?? null), [user?.id]);
  useEffect(() => onSaveFailure(() => fail('No se pudo guardar el cambio.')), [fail]);
  useEffect(() => {
    const hidden = () => {
      if (document.visibilityState === 'hidden') void flushAllPages();
    };
    const leaving = () => void flushAllPages();
    document.addEventListener('visibilitychange', hidden);
    window.addEventListener('pagehide', leaving);
    return () => {
      document.removeEventListener('visibilitychange', hidden);
      window.removeEventListener('pagehide', leaving);
    };
  }, []);

  const remember = useCallback(
    (id: string) => {
      if (!company) return;
      setRecent((list) => {
        const next = pushFront(list, id, RECENT_MAX);
        writeRecent(localStorage, company, next);
        return next;
      });
    },
    [company],
  );

  const openPage = useCallback(
    (page: NotePage) => {
      setCurrent(page);
      setView('page');
      remember(page.id);
    },
    [remember],
  );

  const openSide = useCallback(
    (page: NotePage) => {
      setSide((list) => pushFront(list, page.id, SIDE_MAX));
      remember(page.id);
    },
    [remember],
  );

  const openByTitle = useCallback(
    async (title: string, toSide: boolean) => {
      if (!company || !title.trim()) return;
      try {
        const page = await getOrCreatePage(company, title);
        if (toSide) openSide(page);
        else openPage(page);
        void refreshPages();
      } catch (error) {
        console.error(error);
        fail('No se pudo abrir la página.');
      }
    },
    [company, openPage, openSide, refreshPages, fail],
  );

  const openDay = useCallback(
    async (date: Date) => {
      if (!company) return;
      try {
        openPage(await dailyPage(company, date));
        void refreshPages();
      } catch (error) {
        console.error(error);
        fail('No se pudo abrir el diario.');
      }
    },
    [company, openPage, refreshPages, fail],
  );

  // Entering: today's daily page; a failure offers another try.
  const landed = useCallback(
    (page: NotePage) => {
      setCurrent(page);
      remember(page.id);
      void refreshPages();
    },
    [remember, refreshPages],
  );
  const missed = useCallback((error: unknown) => {
    console.error(error);
    setEntryFailed(true);
  }, []);
  const enter = () => {
    setEntryFailed(false);
    if (company) dailyPage(company, new Date()).then(landed, missed);
  };

  useEffect(() => {
    if (company) dailyPage(company, new Date()).then(landed, missed);
    // Once per workspace: the screen is keyed by it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (pagesQuery.isError) fail('No se pudo cargar la lista de páginas.');
  }, [pagesQuery.isError, fail]);

  // The current page follows the list (favourite, title changed elsewhere on this screen).
  const shown = current ? (pages.find((p) => p.id === current.id) ?? current) : null;

  const changed = useCallback(() => {
    clearTimeout(refreshTimer.current);
    refreshTimer.current = setTimeout(() => setRefresh((n) => n + 1), 700);
  }, []);
  useEffect(() => () => clearTimeout(refreshTimer.current), []);

  // Reminder writes of a page follow its block writes, so one for a new block waits for the
  // block's insert. Their failures are their own: the page is not reloaded for them.
  const reminderWrite = useCallback(
    (pageId: string | null, run: () => Promise<WriteResult>) => {
      const guarded = async () => {
        const result = await run();
        if (result) fail('No se pudo guardar el recordatorio.');
        void refreshReminders();
        return null;
      };
      const store = pageId ? openStore(pageId) : undefined;
      if (store) store.after(guarded);
      else void guarded();
    },
    [fail, refreshReminders],
  );

  const hooks: ReminderHooks = useMemo(() => {
    const byBlock = new Map<string, NoteReminder>();
    for (const r of reminders) if (shown && r.page_id === shown.id && r.block_id) byBlock.set(r.block_id, r);
    return {
      byBlock,
      setReminder(blockId, instant, text, existing) {
        if (!company || !shown) return;
        reminderWrite(shown.id, () =>
          existing
            ? updateReminder(existing, { remind_at: instant, text })
            : createReminder({
                company_id: company,
                block_id: blockId,
                page_id: shown.id,
                text,
                remind_at: instant,
              }),
        );
      },
      deleteReminder(id) {
        reminderWrite(null, () => deleteReminder(id));
      },
      openDay(instant) {
        void openDay(new Date(instant));
      },
      moveReminder(from, into) {
        const r = byBlock.get(from);
        if (r && !byBlock.has(into))
          reminderWrite(shown?.id ?? null, () => updateReminder(r.id, { block_id: into }));
      },
    };
  }, [reminders, shown, company, reminderWrite, openDay]);

  const markDone = (r: NoteReminder) => reminderWrite(null, () => updateReminder(r.id, { done: true }));
  const removeReminder = (r: NoteReminder) => reminderWrite(null, () => deleteReminder(r.id));

  const newPage = async () => {
    await openByTitle(freeTitle(pages.map((p) => p.title)), false);
    setTimeout(() => titleRef.current?.select(), 60);
  };

  const rename = async (title: string) => {
    if (!shown) return false;
    const result = await renamePage(shown.id, title);
    if (result.ok) {
      setCurrent({ ...shown, title });
      void refreshPages();
      return true;
    }
    fail(result.taken ? 'Ya existe una página con ese nombre.' : 'No se pudo renombrar la página.');
    return false;
  };

  const flipFavorite = async () => {
    if (!shown) return;
    const page = shown;
    setCurrent({ ...page, favorite: !page.favorite });
    queryClient.setQueryData<NotePage[]>(cacheKeys.notePages(company ?? undefined), (list) =>
      list?.map((p) => (p.id === page.id ? { ...p, favorite: !page.favorite } : p)),
    );
    if (await setFavorite(page.id, !page.favorite)) {
      setCurrent(page);
      fail('No se pudo cambiar el favorito.');
    }
    void refreshPages();
  };

  const removePage = async () => {
    if (!shown) return;
    if (!(await ask(`¿Eliminar la página «${shown.title}» y todos sus bloques?`))) return;
    if (await deletePage(shown.id)) return fail('No se pudo eliminar la página.');
    setSide((list) => list.filter((id) => id !== shown.id));
    void refreshPages();
    void openDay(new Date());
  };

  const toggleCalendar = () => {
    setCalendarOpen((open) => {
      try {
        localStorage.setItem(CALENDAR_KEY, open ? '0' : '1');
      } catch {
        // The panel still opens; only its memory is lost.
      }
      return !open;
    });
  };

  const pick = (p: NotePage, toSide: boolean) => (toSide ? openSide(p) : openPage(p));
  const openLink = (title: string, toSide: boolean) => void openByTitle(title, toSide);

  const q = search.trim().toLowerCase();
  const byId = new Map(pages.map((p) => [p.id, p]));
  const entry = (p: NotePage, active: boolean) => (
    <li key={p.id}>
      <button
        type="button"
        title="Shift+clic: abrir en panel lateral"
        aria-current={active ? 'page' : undefined}
        className={clsx(
          'flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm',
          active ? 'bg-brand/10 text-brand' : 'hover:bg-surface',
        )}
        onClick={(e) => pick(p, e.shiftKey)}
      >
        <PageIcon page={p} />
        <span className="truncate">{p.title}</span>
      </button>
    </li>
  );
  const isCurrent = (p: NotePage) => view === 'page' && shown?.id === p.id;
  const navItem = (
    label: string,
    icon: React.ReactNode,
    active: boolean,
    onClick: () => void,
    extra?: React.ReactNode,
  ) => (
    <li>
      <button
        type="button"
        aria-pressed={active}
        className={clsx(
          'flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm',
          active ? 'bg-brand/10 text-brand' : 'hover:bg-surface',
        )}
        onClick={onClick}
      >
        {icon}
        <span className="flex-1">{label}</span>
        {extra}
      </button>
    </li>
  );

  const pageGroup = (label: string, list: NotePage[], empty: string) => (
    <div>
      <h2 className="px-2 text-xs font-semibold uppercase text-muted">{label}</h2>
      <ul>
        {list.length ? (
          list.map((p) => entry(p, isCurrent(p)))
        ) : (
          <li className="px-2 text-sm text-muted">{empty}</li>
        )}
      </ul>
    </div>
  );

  const favourites = pages.filter((p) => p.favorite);
  const recents = recent.map((id) => byId.get(id)).filter((p): p is NotePage => !!p);

  let main: React.ReactNode;
  if (view === 'journals' && company) {
    main = (
      <JournalsView
        company={company}
        pages={pages}
        onOpen={openPage}
        onOpenPage={openLink}
        onChanged={changed}
      />
    );
  } else if (view === 'all') {
    main = <AllPages pages={pages} onPick={pick} />;
  } else if (view === 'reminders') {
    main = (
      <RemindersView
        reminders={reminders}
        pages={pages}
        onOpenPage={openLink}
        onDone={markDone}
        onRemove={removeReminder}
      />
    );
  } else if (shown) {
    main = (
      <PageView
        key={shown.id}
        page={shown}
        pages={pages}
        reminders={reminders}
        hooks={hooks}
        refresh={refresh}
        titleRef={titleRef}
        onOpenPage={openLink}
        onChanged={changed}
        onRename={rename}
        onFavorite={() => void flipFavorite()}
        onDelete={() => void removePage()}
        onDone={markDone}
        onRemove={removeReminder}
      />
    );
  } else {
    main = (
      <div className="flex flex-col items-center gap-3 p-10 text-muted">
        <p>Cargando tus notas…</p>
        {entryFailed && (
          <button
            type="button"
            className="rounded border border-line px-3 py-1 text-sm text-ink"
            onClick={enter}
          >
            Reintentar
          </button>
        )}
      </div>
    );
  }

  return (
    <div className="flex h-full min-h-0 w-full" data-testid="notes-screen">
      <nav
        aria-label="Notas"
        className="flex w-60 shrink-0 flex-col gap-3 overflow-auto border-r border-line p-3"
      >
        <input
          type="search"
          aria-label="Buscar página"
          placeholder="Buscar página…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          className="w-full rounded border border-line bg-transparent px-2 py-1 text-sm"
        />
        {q ? (
          <ul>
            {pages.filter((p) => p.title.toLowerCase().includes(q)).map((p) => entry(p, isCurrent(p)))}
            {!pages.some((p) => p.title.toLowerCase().includes(q)) && (
              <li className="px-2 text-sm text-muted">Sin resultados.</li>
            )}
          </ul>
        ) : (
          <>
            <ul>
              {navItem('Diarios', <CalendarDays size={14} aria-hidden />, view === 'journals', () =>
                setView('journals'),
              )}
              {navItem('Lista de páginas', <List size={14} aria-hidden />, view === 'all', () =>
                setView('all'),
              )}
              {navItem(
                'Recordatorios',
                <Bell size={14} aria-hidden />,
                view === 'reminders',
                () => setView('reminders'),
                reminders.length > 0 ? (
                  <span className="text-xs text-muted">{reminders.length}</span>
                ) : undefined,
              )}
              {navItem('Calendario', <CalendarRange size={14} aria-hidden />, calendarOpen, toggleCalendar)}
            </ul>
            {pageGroup('Favoritos', favourites, 'Sin favoritos.')}
            {pageGroup('Recientes', recents, 'Nada reciente.')}
          </>
        )}
        <button
          type="button"
          className="mt-auto flex items-center gap-1 rounded px-2 py-1 text-sm hover:bg-surface"
          onClick={() => void newPage()}
        >
          <Plus size={14} aria-hidden /> Nueva página
        </button>
      </nav>
      <main className="relative min-w-0 flex-1 overflow-auto">
        {!calendarOpen && (
          <button
            type="button"
            title="Mostrar calendario"
            className="absolute right-3 top-3 rounded p-1 text-muted hover:bg-surface"
            onClick={toggleCalendar}
          >
            <CalendarRange size={18} aria-hidden />
          </button>
        )}
        {main}
      </main>
      {side
        .map((id) => byId.get(id))
        .filter((p): p is NotePage => !!p)
        .map((p) => (
          <SidePanel
            key={p.id}
            page={p}
            pages={pages}
            onOpenPage={openLink}
            onMain={() => {
              setSide((list) => list.filter((id) => id !== p.id));
              openPage(p);
            }}
            onClose={() => setSide((list) => list.filter((id) => id !== p.id))}
          />
        ))}
      {calendarOpen && company && (
        <CalendarPanel
          company={company}
          refresh={refresh}
          onOpenDay={(d) => void openDay(d)}
          onClose={toggleCalendar}
        />
      )}
      {dialog}
    </div>
  );
}
