// The outliner of one page: rows of blocks, one edited at a time in a growing text field.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type KeyboardEvent,
} from 'react';
import { Bell, ChevronDown, ChevronRight } from 'lucide-react';
import clsx from 'clsx';
import { BlockText, caretFromPoint, type OpenPage } from './BlockText';
import { findBlocks, type NotePage, type NoteReminder } from './api';
import { chipLabel, dailyTitle, isOverdue } from './days';
import {
  crumbLabel,
  cycleMarker,
  parseMarker,
  reminderText as reminderTextOf,
  setHeading,
  setMarker,
  snippet,
  toggleDone,
  type Marker,
} from './markup';
import { newBlockId, pageStore, releasePage, retainPage, type PageSnapshot, type PageStore } from './store';
import { commandSuggestions, pageSuggestions, replaceTrigger, triggerAt, type Trigger } from './suggest';
import {
  ancestorsOf,
  drop,
  indent,
  merge,
  outdent,
  split,
  swap,
  toggleCollapsed,
  visibleRows,
  type DropPlace,
  type NoteBlock,
} from './tree';
import { ReminderEditor } from './ReminderEditor';

export interface ReminderHooks {
  byBlock: Map<string, NoteReminder>;
  setReminder(blockId: string, instant: string, text: string, existing: string | null): void;
  deleteReminder(id: string): void;
  openDay(instant: string): void;
  /** A merge took a block away: its reminder may move to the block it went into. */
  moveReminder(from: string, into: string): void;
}

export interface OutlinerProps {
  pageId: string;
  companyId: string;
  pages: NotePage[];
  pageTitle: string;
  onOpenPage: OpenPage;
  onChanged?: () => void;
  reminders?: ReminderHooks;
}

interface Entry {
  key: string;
  label: string;
  hint?: string;
  choose(): void;
  clickOnly?: boolean;
}

function usePageStore(pageId: string, companyId: string): PageStore {
  const store = useMemo(() => pageStore(pageId, companyId), [pageId, companyId]);
  useEffect(() => {
    retainPage(store);
    void store.load();
    return () => releasePage(store);
  }, [store]);
  return store;
}

export function Outliner(props: OutlinerProps) {
  const store = usePageStore(props.pageId, props.companyId);
  const snap = useSyncExternalStore(store.subscribe, store.get);
  if (snap.status === 'loading') return <p className="py-2 text-sm text-muted">Cargando…</p>;
  return <Rows {...props} store={store} snap={snap} />;
}

function Rows({
  companyId,
  pages,
  pageTitle,
  onOpenPage,
  onChanged,
  reminders,
  store,
  snap,
}: OutlinerProps & { store: PageStore; snap: PageSnapshot }) {
  const [zoom, setZoom] = useState<string | null>(null);
  const [editing, setEditing] = useState<{ id: string; caret: number } | null>(null);
  const [trigger, setTrigger] = useState<Trigger | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [refHits, setRefHits] = useState<NoteBlock[]>([]);
  const [reminderFor, setReminderFor] = useState<string | null>(null);
  const [drag, setDrag] = useState<{ id: string; target?: string; place?: DropPlace } | null>(null);
  const field = useRef<HTMLTextAreaElement | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => store.setEditing(editing?.id ?? null), [store, editing]);
  useEffect(() => {
    if (!reminders) return;
    return store.onSaved((id, content) => {
      const r = reminders.byBlock.get(id);
      if (r) reminders.setReminder(id, r.remind_at, reminderTextOf(content), r.id);
    });
  }, [store, reminders]);

  const blocks = snap.blocks;
  const rows = visibleRows(blocks, zoom);
  const changed = useCallback(() => onChanged?.(), [onChanged]);

  useLayoutEffect(() => {
    const el = field.current;
    if (!el || !editing) return;
    if (document.activeElement !== el) el.focus();
    el.setSelectionRange(editing.caret, editing.caret);
    grow(el);
  }, [editing]);

  // Block references are searched as the query changes.
  const refQuery = trigger?.kind === 'ref' ? trigger.query : null;
  useEffect(() => {
    if (refQuery === null) return;
    let live = true;
    findBlocks(companyId, refQuery, editing?.id).then(
      (hits) => live && setRefHits(hits),
      () => live && setRefHits([]),
    );
    return () => {
      live = false;
    };
  }, [refQuery, companyId, editing?.id]);

  const apply = (change: ReturnType<typeof split>) => {
    const done = store.apply(change);
    if (!done) return false;
    if (done.merged) reminders?.moveReminder(done.merged.from, done.merged.into);
    if (done.focus) setEditing(done.focus);
    changed();
    return true;
  };

  const setText = (id: string, text: string, caret?: number) => {
    store.type(id, text);
    changed();
    if (caret !== undefined) setEditing({ id, caret });
  };

  /** Marker and checkbox changes are written at once. */
  const writeNow = (block: NoteBlock, content: string) => {
    apply({
      blocks: blocks.map((b) => (b.id === block.id ? { ...b, content } : b)),
      writes: [{ op: 'update', id: block.id, fields: { content } }],
    });
  };

  const current = editing ? blocks.find((b) => b.id === editing.id) : undefined;

  const entries: Entry[] = (() => {
    if (!trigger || !current || !field.current) return [];
    const caret = field.current.selectionStart;
    const put = (insert: string) => {
      const r = replaceTrigger(current.content, trigger, caret, insert);
      setTrigger(null);
      setText(current.id, r.text, r.caret);
    };
    if (trigger.kind === 'page') {
      const s = pageSuggestions(
        pages.map((p) => p.title),
        trigger.query,
      );
      const list: Entry[] = s.titles.map((t) => ({ key: t, label: t, choose: () => put(`[[${t}]]`) }));
      if (s.create) {
        const q = trigger.query.trim();
        list.push({ key: '__create', label: `Crear «${q}»`, choose: () => put(`[[${q}]]`), clickOnly: true });
      }
      return list;
    }
    if (trigger.kind === 'ref') {
      return (refQuery === null ? [] : refHits).map((b) => ({
        key: b.id,
        label: snippet(b.content),
        choose: () => put(`((${b.id}))`),
      }));
    }
    return commandSuggestions(trigger.query, !!reminders).map((c) => ({
      key: c.label,
      label: c.label,
      hint: c.hint,
      choose: () => runCommand(current, trigger, caret, c.label),
    }));
  })();

  function runCommand(block: NoteBlock, t: Trigger, caret: number, label: string) {
    setTrigger(null);
    const base = block.content.slice(0, t.start) + block.content.slice(caret);
    let text = base;
    let at = t.start;
    if (['TODO', 'DOING', 'DONE', 'NOW', 'LATER'].includes(label)) {
      text = setMarker(base, label as Marker);
      at = label.length + 1;
    } else if (label.startsWith('Encabezado')) {
      const level = Number(label.slice(-1)) as 1 | 2 | 3;
      text = setHeading(base, level);
      at = t.start + (text.length - base.length);
    } else if (label === 'Fecha de hoy') {
      const insert = `[[${dailyTitle(new Date())}]]`;
      text = base.slice(0, t.start) + insert + base.slice(t.start);
      at = t.start + insert.length;
    } else if (label === 'Recordatorio') {
      setReminderFor(block.id);
    }
    store.type(block.id, text);
    store.flushBlock(block.id);
    changed();
    setEditing({ id: block.id, caret: Math.max(0, at) });
  }

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>, block: NoteBlock) => {
    const el = e.currentTarget;
    const start = el.selectionStart;
    const end = el.selectionEnd;
    if (entries.length > 0) {
      const keyed = entries.filter((x) => !x.clickOnly);
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const n = entries.length;
        setHighlight((h) => (h + (e.key === 'ArrowDown' ? 1 : n - 1)) % n);
        return;
      }
      if ((e.key === 'Enter' || e.key === 'Tab') && keyed.length > 0) {
        e.preventDefault();
        const chosen = entries[highlight] && !entries[highlight].clickOnly ? entries[highlight] : keyed[0];
        chosen.choose();
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        setTrigger(null);
        return;
      }
    }
    const rowIndex = rows.findIndex((r) => r.block.id === block.id);
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      store.flushBlock(block.id);
      apply(split(blocks, block.id, start, newBlockId()));
    } else if (e.key === 'Tab') {
      e.preventDefault();
      apply(e.shiftKey ? outdent(blocks, block.id, start) : indent(blocks, block.id, start));
    } else if (e.altKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
      e.preventDefault();
      apply(swap(blocks, block.id, e.key === 'ArrowUp' ? -1 : 1, start));
    } else if (e.key === 'Backspace' && start === 0 && end === 0) {
      const change = merge(blocks, block.id, zoom);
      if (change) {
        e.preventDefault();
        apply(change);
      }
    } else if (e.key === 'ArrowUp' && start === 0 && end === 0 && rowIndex > 0) {
      e.preventDefault();
      const prev = rows[rowIndex - 1].block;
      setEditing({ id: prev.id, caret: prev.content.length });
    } else if (e.key === 'ArrowDown' && start === block.content.length && rowIndex < rows.length - 1) {
      e.preventDefault();
      setEditing({ id: rows[rowIndex + 1].block.id, caret: 0 });
    } else if ((e.key === '[' || ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'l')) && end > start) {
      e.preventDefault();
      const text = `${block.content.slice(0, start)}[[${block.content.slice(start, end)}]]${block.content.slice(end)}`;
      setText(block.id, text, end + 4);
    }
  };

  const onInput = (block: NoteBlock, el: HTMLTextAreaElement) => {
    grow(el);
    store.type(block.id, el.value);
    changed();
    const t = triggerAt(el.value, el.selectionStart);
    setTrigger(t);
    setHighlight(0);
  };

  const onBlur = (block: NoteBlock) => {
    store.flushBlock(block.id);
    clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => {
      setTrigger(null);
      setEditing((cur) => (cur?.id === block.id && document.activeElement !== field.current ? null : cur));
    }, 150);
  };

  // A field removed without a blur (page change, leaving the screen) still writes its text.
  useEffect(() => {
    const id = editing?.id;
    return () => {
      if (id) store.flushBlock(id);
    };
  }, [store, editing?.id]);

  const zoomRoot = zoom ? blocks.find((b) => b.id === zoom) : undefined;

  return (
    <div className="flex flex-col gap-0.5" data-testid="outliner">
      {zoomRoot && (
        <nav
          aria-label="Ruta del bloque"
          className="mb-2 flex flex-wrap items-center gap-1 text-sm text-muted"
        >
          <button
            type="button"
            title="Volver a la página"
            className="hover:text-ink"
            onClick={() => setZoom(null)}
          >
            {pageTitle}
          </button>
          {ancestorsOf(blocks, zoomRoot.id).map((a) => (
            <span key={a.id} className="flex items-center gap-1">
              <span aria-hidden>›</span>
              <button type="button" className="hover:text-ink" onClick={() => setZoom(a.id)}>
                {crumbLabel(a.content)}
              </button>
            </span>
          ))}
        </nav>
      )}
      {rows.map(({ block, depth, hasChildren }) => {
        const isEditing = editing?.id === block.id;
        const info = parseMarker(block.content);
        const reminder = reminders?.byBlock.get(block.id);
        const overdue = reminder ? isOverdue(reminder, new Date()) : false;
        const emptyBullet =
          !isEditing &&
          !hasChildren &&
          (block.content.trim() === '' || /^(-{3,}|\*{3,}|_{3,})$/.test(block.content.trim()));
        return (
          <div
            key={block.id}
            data-block={block.id}
            style={{ paddingLeft: depth * 24 }}
            className={clsx(
              'border-y-2 border-transparent',
              drag?.target === block.id && drag.place === 'before' && 'border-t-brand',
              drag?.target === block.id && drag.place === 'after' && 'border-b-brand',
              drag?.target === block.id && drag.place === 'child' && 'bg-brand/10',
            )}
            onDragOver={(e) => {
              if (!drag) return;
              e.preventDefault();
              const box = e.currentTarget.getBoundingClientRect();
              const at = (e.clientY - box.top) / box.height;
              const place: DropPlace = at < 0.3 ? 'before' : at > 0.7 ? 'after' : 'child';
              if (drag.target !== block.id || drag.place !== place)
                setDrag({ ...drag, target: block.id, place });
            }}
            onDrop={(e) => {
              e.preventDefault();
              if (drag?.place) apply(drop(blocks, drag.id, block.id, drag.place));
              setDrag(null);
            }}
          >
            <div className="group flex items-start gap-1">
              <span className="flex w-4 shrink-0 justify-center pt-1">
                {hasChildren && (
                  <button
                    type="button"
                    title={block.collapsed ? 'Expandir' : 'Colapsar'}
                    className="text-muted opacity-60 hover:opacity-100"
                    onClick={() => apply(toggleCollapsed(blocks, block.id))}
                  >
                    {block.collapsed ? <ChevronRight size={14} /> : <ChevronDown size={14} />}
                  </button>
                )}
              </span>
              <button
                type="button"
                title="Acercar a este bloque"
                className="mt-1.5 flex h-3 w-3 shrink-0 cursor-grab items-center justify-center rounded-full"
                onClick={() => zoom !== block.id && setZoom(block.id)}
                draggable
                onDragStart={(e) => {
                  e.dataTransfer.setData('text/plain', block.id);
                  e.dataTransfer.effectAllowed = 'move';
                  setDrag({ id: block.id });
                }}
                onDragEnd={() => setDrag(null)}
              >
                <span
                  className={clsx(
                    'block rounded-full',
                    zoom === block.id ? 'h-2.5 w-2.5 bg-brand' : 'h-1.5 w-1.5 bg-muted',
                    block.collapsed && hasChildren && 'ring-4 ring-line',
                    emptyBullet && 'opacity-30',
                  )}
                />
              </button>
              <div className="min-w-0 flex-1">
                {isEditing ? (
                  <textarea
                    ref={field}
                    aria-label="Bloque"
                    rows={1}
                    value={block.content}
                    className={clsx(
                      'w-full resize-none overflow-hidden bg-transparent leading-6 outline-none',
                      info.heading && 'text-lg font-semibold',
                    )}
                    onChange={(e) => onInput(block, e.currentTarget)}
                    onKeyDown={(e) => onKeyDown(e, block)}
                    onBlur={() => onBlur(block)}
                    onFocus={() => clearTimeout(closeTimer.current)}
                  />
                ) : (
                  <div
                    className="min-h-6 cursor-text whitespace-pre-wrap break-words leading-6"
                    onMouseDown={(e) => {
                      if (e.button !== 0) return;
                      e.preventDefault();
                      setEditing({
                        id: block.id,
                        caret: caretFromPoint(block.content, e.clientX, e.clientY),
                      });
                    }}
                  >
                    <BlockText
                      content={block.content}
                      onOpenPage={onOpenPage}
                      onMarkerCycle={() =>
                        info.marker && writeNow(block, setMarker(block.content, cycleMarker(info.marker)))
                      }
                      onToggleDone={() => writeNow(block, toggleDone(block.content))}
                    />
                  </div>
                )}
                {isEditing && entries.length > 0 && (
                  <ul
                    role="listbox"
                    aria-label="Sugerencias"
                    className="z-10 mt-1 w-72 rounded-md border border-line bg-panel p-1 text-sm shadow-lg"
                  >
                    {entries.map((x, i) => (
                      <li
                        key={x.key}
                        role="option"
                        aria-selected={i === highlight}
                        className={clsx(
                          'flex cursor-pointer justify-between rounded px-2 py-1',
                          i === highlight && 'bg-surface',
                        )}
                        onMouseDown={(e) => {
                          e.preventDefault();
                          x.choose();
                        }}
                      >
                        <span>{x.label}</span>
                        {x.hint && <span className="text-muted">{x.hint}</span>}
                      </li>
                    ))}
                  </ul>
                )}
                {isEditing && trigger?.kind === 'ref' && entries.length === 0 && (
                  <p className="mt-1 text-sm text-muted">Escribe para buscar un bloque…</p>
                )}
                {reminders && reminderFor === block.id && (
                  <ReminderEditor
                    reminder={reminder ?? null}
                    onCancel={() => setReminderFor(null)}
                    onSave={(instant) => {
                      reminders.setReminder(
                        block.id,
                        instant,
                        reminderTextOf(block.content),
                        reminder?.id ?? null,
                      );
                      setReminderFor(null);
                    }}
                    onRemove={() => {
                      if (reminder) reminders.deleteReminder(reminder.id);
                      setReminderFor(null);
                    }}
                  />
                )}
              </div>
              {reminders && (
                <span className="flex shrink-0 items-center gap-1 pt-0.5">
                  {reminder && (
                    <button
                      type="button"
                      title="Ir al día del recordatorio"
                      className={clsx(
                        'flex items-center gap-1 rounded-full px-2 text-xs',
                        overdue
                          ? 'bg-[#e5484d]/10 text-[#b42318] dark:text-[#e5484d]'
                          : 'bg-brand/10 text-brand',
                      )}
                      onClick={() => reminders.openDay(reminder.remind_at)}
                    >
                      <Bell size={12} aria-hidden />
                      {chipLabel(reminder.remind_at)}
                    </button>
                  )}
                  <button
                    type="button"
                    title={reminder ? 'Editar recordatorio' : 'Añadir recordatorio'}
                    className={clsx(
                      'rounded p-0.5',
                      reminder
                        ? overdue
                          ? 'text-[#b42318] dark:text-[#e5484d]'
                          : 'text-brand'
                        : 'text-muted opacity-0 group-hover:opacity-100 focus:opacity-100',
                    )}
                    onClick={() => setReminderFor((cur) => (cur === block.id ? null : block.id))}
                  >
                    <Bell size={14} aria-hidden />
                  </button>
                </span>
              )}
            </div>
          </div>
        );
      })}
    </div>
  );
}

function grow(el: HTMLTextAreaElement) {
  el.style.height = 'auto';
  el.style.height = `${el.scrollHeight}px`;
}
