// The open page: its header (title, favourite, delete), its outliner, the day's reminders of a
// daily page and the blocks of other pages that refer to it.

import { useEffect, useRef, useState } from 'react';
import { CalendarDays, Star, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import { BlockText, type OpenPage } from './BlockText';
import { linkedReferences, type NotePage, type NoteReminder, type PageReferences } from './api';
import { Outliner, type ReminderHooks } from './Outliner';
import { ReminderRow } from './RemindersView';
import { remindersOfDay } from './days';

interface Props {
  page: NotePage;
  pages: NotePage[];
  reminders: NoteReminder[];
  hooks: ReminderHooks;
  refresh: number;
  titleRef: React.RefObject<HTMLInputElement | null>;
  onOpenPage: OpenPage;
  onChanged: () => void;
  onRename(title: string): Promise<boolean>;
  onFavorite(): void;
  onDelete(): void;
  onDone(r: NoteReminder): void;
  onRemove(r: NoteReminder): void;
}

export function PageView(props: Props) {
  const { page, pages, reminders, hooks, refresh, onOpenPage, onChanged } = props;
  const [title, setTitle] = useState(page.title);

  const rename = async () => {
    const t = title.trim();
    if (!t || t === page.title) return setTitle(page.title);
    if (!(await props.onRename(t))) setTitle(page.title);
  };

  const dayReminders =
    page.is_journal && page.journal_date ? remindersOfDay(reminders, page.journal_date) : [];

  return (
    <article className="mx-auto flex w-full max-w-3xl flex-col gap-4 px-6 py-6">
      <header className="flex items-center gap-2">
        {page.is_journal ? (
          <h1 className="flex flex-1 items-center gap-2 text-2xl font-semibold">
            <CalendarDays size={22} aria-hidden className="text-brand" />
            {page.title}
          </h1>
        ) : (
          <input
            ref={props.titleRef}
            aria-label="Título de la página"
            placeholder="Título de la página…"
            value={title}
            onChange={(e) => setTitle(e.target.value)}
            onBlur={() => void rename()}
            onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
            className="flex-1 bg-transparent text-2xl font-semibold outline-none"
          />
        )}
        <button
          type="button"
          title={page.favorite ? 'Quitar de favoritos' : 'Añadir a favoritos'}
          className={clsx('rounded p-1', page.favorite ? 'text-[#c77f00]' : 'text-muted')}
          onClick={props.onFavorite}
        >
          <Star size={18} fill={page.favorite ? 'currentColor' : 'none'} aria-hidden />
        </button>
        {!page.is_journal && (
          <button
            type="button"
            title="Eliminar página"
            className="rounded p-1 text-muted hover:text-[#e5484d]"
            onClick={props.onDelete}
          >
            <Trash2 size={18} aria-hidden />
          </button>
        )}
      </header>

      <Outliner
        key={page.id}
        pageId={page.id}
        companyId={page.company_id}
        pages={pages}
        pageTitle={page.title}
        onOpenPage={onOpenPage}
        onChanged={onChanged}
        reminders={hooks}
      />

      {dayReminders.length > 0 && (
        <section aria-label="Recordatorios del día" className="rounded-lg border border-line p-3">
          <h2 className="mb-2 text-sm font-semibold">
            Recordatorios del día <span className="text-muted">{dayReminders.length}</span>
          </h2>
          {dayReminders.map((r) => (
            <ReminderRow
              key={r.id}
              reminder={r}
              pages={pages}
              timeOnly
              onOpenPage={onOpenPage}
              onDone={props.onDone}
              onRemove={props.onRemove}
            />
          ))}
        </section>
      )}

      <LinkedReferences page={page} refresh={refresh} onOpenPage={onOpenPage} />
    </article>
  );
}

function LinkedReferences({
  page,
  refresh,
  onOpenPage,
}: {
  page: NotePage;
  refresh: number;
  onOpenPage: OpenPage;
}) {
  const [groups, setGroups] = useState<PageReferences[] | null>(null);
  const shownFor = useRef<string | null>(null);
  useEffect(() => {
    let live = true;
    if (shownFor.current !== page.id) setGroups(null);
    linkedReferences(page.company_id, page.id, page.title).then(
      (g) => {
        if (!live) return;
        shownFor.current = page.id;
        setGroups(g);
      },
      () => live && setGroups([]),
    );
    return () => {
      live = false;
    };
  }, [page.company_id, page.id, page.title, refresh]);

  const count = groups?.reduce((n, g) => n + g.blocks.length, 0) ?? 0;
  return (
    <section aria-label="Referencias enlazadas" className="mt-6 border-t border-line pt-4">
      <h2 className="mb-2 text-sm font-semibold">
        Referencias enlazadas{count > 0 && <span className="ml-1 text-muted">{count}</span>}
      </h2>
      {groups === null ? (
        <p className="text-sm text-muted">Buscando…</p>
      ) : groups.length === 0 ? (
        <p className="text-sm text-muted">
          Aún no hay referencias. Menciona esta página con{' '}
          <code className="rounded bg-surface px-1">[[{page.title}]]</code> en otra nota.
        </p>
      ) : (
        groups.map((g) => (
          <div key={g.page.id} className="mb-3">
            <button
              type="button"
              className="text-sm font-medium text-brand hover:underline"
              onClick={() => onOpenPage(g.page.title, false)}
            >
              {g.page.title}
            </button>
            {g.blocks.map((b) => (
              <div
                key={b.id}
                className="cursor-pointer py-0.5 pl-3 text-sm"
                onClick={() => onOpenPage(g.page.title, false)}
              >
                <BlockText content={b.content} onOpenPage={onOpenPage} resolveRefs={false} />
              </div>
            ))}
          </div>
        ))
      )}
    </section>
  );
}
