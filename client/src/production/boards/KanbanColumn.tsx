// A column of the columns mode: its frame and drag handle, header with count and menu, cards
// (drawn in view only when there are many) with the insertion line, and the footer's composer.
// Each part is memoised and redraws only when what it shows changes (see KanbanMode).

import { memo, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useDroppable, type DraggableAttributes, type DraggableSyntheticListeners } from '@dnd-kit/core';
import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useVirtualizer } from '@tanstack/react-virtual';
import { GripVertical, Plus } from 'lucide-react';
import clsx from 'clsx';
import type { BoardColumn, BoardTask } from './api';
import { CardBody, type CardContext } from './Card';
import { ColumnMenu, type ColumnMenuProps } from './ColumnMenu';
import { Composer } from './Composers';

export const COLUMN_WIDTH = 288;
/** Columns with at least this many cards draw only the ones in view. */
export const VIRTUAL_FROM = 40;
const WIP_OVER_COLOR = '#d97706';

/** What every card needs to start a drag; one object for the life of the board. */
export interface CardGrab {
  press(event: React.PointerEvent<HTMLElement>, task: BoardTask): void;
  /** Space or Enter on the focused card picks it up. */
  key(event: React.KeyboardEvent<HTMLElement>, task: BoardTask): void;
  /** The drag library's instructions for screen readers. */
  describedBy: string;
}

export interface ColumnProps {
  column: BoardColumn;
  cards: BoardTask[];
  assignees: Record<string, string[]>;
  ctx: CardContext;
  grab: CardGrab;
  dark: boolean;
  /** The card being dragged when it is one of this column's, else null. */
  activeId: string | null;
  dropIndex: number | null;
  composerOpen: boolean;
  onOpenComposer(columnId: string): void;
  onCloseComposer(): void;
  onQuickAdd(columnId: string, title: string): Promise<void>;
  renaming: boolean;
  onRenamed(column: BoardColumn, name: string | null): void;
  labelFilter: string | null;
  menu: Omit<ColumnMenuProps, 'column'>;
}

/**
 * The column's frame and its drag and drop hook. The drag library redraws it whenever a drag
 * starts, ends or changes column, so its header, cards and footer are memoised parts that redraw
 * only when what they show changes.
 */
export const KanbanColumn = memo(function KanbanColumn(props: ColumnProps) {
  const { column, cards, dark, dropIndex, activeId } = props;
  // A sortable item for column drags, and the drop target of card drags.
  const sortable = useSortable({ id: `col:${column.id}`, data: { type: 'column', columnId: column.id } });
  // Where the insertion line goes: above the card at dropIndex, or after the last one.
  const others = useMemo(
    () => (activeId ? cards.filter((t) => t.id !== activeId) : cards),
    [cards, activeId],
  );
  const lineBefore = dropIndex !== null && dropIndex < others.length ? others[dropIndex].id : null;
  const lineAtEnd = dropIndex !== null && dropIndex >= others.length;

  return (
    <section
      ref={sortable.setNodeRef}
      data-testid="board-column"
      data-column-id={column.id}
      aria-label={column.name}
      className={clsx(
        // Painted apart from the rest of the board: a change in one column repaints only it.
        'flex max-h-full shrink-0 flex-col rounded-2xl [contain:paint]',
        sortable.isDragging && 'opacity-40',
        dark ? 'bg-white/10' : 'bg-white/60',
      )}
      style={{
        width: COLUMN_WIDTH,
        transform: CSS.Translate.toString(sortable.transform),
        transition: sortable.transition,
        boxShadow: `inset 0 3px 0 ${column.color}`,
        backgroundImage: `linear-gradient(${column.color}1f, ${column.color}14)`,
      }}
    >
      <ColumnHead
        column={column}
        count={cards.length}
        dark={dark}
        handleAttributes={sortable.attributes}
        handleListeners={sortable.listeners}
        renaming={props.renaming}
        onRenamed={props.onRenamed}
        onOpenComposer={props.onOpenComposer}
        labelFilter={props.labelFilter}
        menu={props.menu}
      />
      <ColumnCards
        columnId={column.id}
        cards={cards}
        assignees={props.assignees}
        ctx={props.ctx}
        grab={props.grab}
        activeId={activeId}
        lineBefore={lineBefore}
        lineAtEnd={lineAtEnd}
      />
      <ColumnFoot
        columnId={column.id}
        dark={dark}
        composerOpen={props.composerOpen}
        onOpenComposer={props.onOpenComposer}
        onCloseComposer={props.onCloseComposer}
        onQuickAdd={props.onQuickAdd}
      />
    </section>
  );
});

const ColumnHead = memo(function ColumnHead({
  column,
  count,
  dark,
  handleAttributes,
  handleListeners,
  renaming,
  onRenamed,
  onOpenComposer,
  labelFilter,
  menu,
}: {
  column: BoardColumn;
  count: number;
  dark: boolean;
  handleAttributes: DraggableAttributes;
  handleListeners: DraggableSyntheticListeners;
  renaming: boolean;
  onRenamed(column: BoardColumn, name: string | null): void;
  onOpenComposer(columnId: string): void;
  labelFilter: string | null;
  menu: Omit<ColumnMenuProps, 'column'>;
}) {
  const over = column.wip_limit !== null && count > column.wip_limit;
  return (
    <>
      <header className="flex items-center gap-1.5 px-2.5 pb-1.5 pt-3">
        <button
          type="button"
          aria-label="Mover columna"
          className={clsx('cursor-grab rounded p-0.5', dark ? 'text-white/60' : 'text-muted')}
          {...handleAttributes}
          {...handleListeners}
        >
          <GripVertical aria-hidden className="h-4 w-4" />
        </button>
        <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: column.color }} />
        {renaming ? (
          <RenameField name={column.name} onDone={(name) => onRenamed(column, name)} />
        ) : (
          <h3
            className={clsx('min-w-0 truncate text-sm font-semibold', menu.isManager && 'cursor-text')}
            onClick={menu.isManager ? () => menu.onRename(column) : undefined}
          >
            {column.name}
          </h3>
        )}
        <span
          data-testid="column-count"
          className={clsx('text-xs font-medium', !over && (dark ? 'text-white/60' : 'text-muted'))}
          style={over ? { color: WIP_OVER_COLOR } : undefined}
        >
          {count}
          {column.wip_limit !== null && `/${column.wip_limit}`}
        </span>
        <span className="flex-1" />
        <button
          type="button"
          aria-label="Añadir tarea"
          title="Añadir tarea"
          onClick={() => onOpenComposer(column.id)}
          className={clsx(
            'rounded p-0.5',
            dark ? 'text-white/70 hover:text-white' : 'text-muted hover:text-ink',
          )}
        >
          <Plus aria-hidden className="h-4 w-4" />
        </button>
        <ColumnMenu column={column} dark={dark} {...menu} />
      </header>
      {(column.client_role || labelFilter) && (
        <div className="flex items-center gap-1.5 px-3 pb-1.5">
          {column.client_role === 'review' && (
            <span
              title="El cliente ve y aprueba estas tarjetas en su portal"
              className="rounded-md bg-amber-100 px-1.5 py-0.5 text-[10px] font-semibold text-amber-800"
            >
              Por aprobar
            </span>
          )}
          {column.client_role === 'approved' && (
            <span
              title="Tarjetas aprobadas por el cliente"
              className="rounded-md bg-emerald-100 px-1.5 py-0.5 text-[10px] font-semibold text-emerald-800"
            >
              Aprobadas
            </span>
          )}
          {labelFilter && (
            <span
              className={clsx(
                'truncate rounded-md px-1.5 py-0.5 text-[10px] font-medium',
                dark ? 'bg-white/15 text-white' : 'bg-brand/10 text-brand',
              )}
            >
              {labelFilter}
            </span>
          )}
        </div>
      )}
    </>
  );
});

const ColumnFoot = memo(function ColumnFoot({
  columnId,
  dark,
  composerOpen,
  onOpenComposer,
  onCloseComposer,
  onQuickAdd,
}: {
  columnId: string;
  dark: boolean;
  composerOpen: boolean;
  onOpenComposer(columnId: string): void;
  onCloseComposer(): void;
  onQuickAdd(columnId: string, title: string): Promise<void>;
}) {
  return (
    <div className="px-2 pb-2 pt-1">
      {composerOpen ? (
        <Composer onAdd={(title) => onQuickAdd(columnId, title)} onClose={onCloseComposer} />
      ) : (
        <button
          type="button"
          onClick={() => onOpenComposer(columnId)}
          className={clsx(
            'flex w-full items-center gap-1.5 rounded-xl px-2 py-1.5 text-xs font-medium',
            dark ? 'text-white/70 hover:bg-white/10' : 'text-muted hover:bg-black/5',
          )}
        >
          <Plus aria-hidden className="h-3.5 w-3.5" />
          Añadir tarea
        </button>
      )}
    </div>
  );
});

function RenameField({ name, onDone }: { name: string; onDone(name: string | null): void }) {
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  return (
    <input
      autoFocus
      defaultValue={name}
      aria-label="Nombre de la columna"
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(e.currentTarget.value);
        if (e.key === 'Escape') finish(null);
      }}
      onBlur={(e) => finish(e.currentTarget.value)}
      className="min-w-0 flex-1 rounded-md border border-line bg-panel px-1.5 py-0.5 text-sm font-semibold text-ink"
    />
  );
}

interface CardsProps {
  columnId: string;
  cards: BoardTask[];
  assignees: Record<string, string[]>;
  ctx: CardContext;
  grab: CardGrab;
  activeId: string | null;
  lineBefore: string | null;
  lineAtEnd: boolean;
}

const ColumnCards = memo(function ColumnCards({ columnId, ...props }: CardsProps) {
  // Held in state, not a ref: the windowed list reads the scroller in its layout effects, which
  // run before a parent element's ref is set, so on the first drawing it would find none and
  // draw no card until something else redrew it.
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const [list, setList] = useState<HTMLDivElement | null>(null);
  return (
    <div ref={setScroller} data-testid="column-cards" className="min-h-12 flex-1 overflow-y-auto px-2 py-1">
      <ListTarget columnId={columnId} node={list} />
      {props.cards.length >= VIRTUAL_FROM ? (
        scroller && <VirtualCards {...props} scroller={scroller} listRef={setList} />
      ) : (
        <div ref={setList} className="flex flex-col gap-2">
          {props.cards.map((task) => (
            <CardItem
              key={task.id}
              task={task}
              assigneeIds={props.assignees[task.id]}
              ctx={props.ctx}
              grab={props.grab}
              dragging={task.id === props.activeId}
              line={task.id === props.lineBefore ? 'before' : null}
            />
          ))}
        </div>
      )}
      {props.lineAtEnd && <DropLine />}
    </div>
  );
});

/** Makes a column's list of cards a drop target (see DropData); draws nothing. */
function ListTarget({ columnId, node }: { columnId: string; node: HTMLElement | null }) {
  const { setNodeRef } = useDroppable({ id: `list:${columnId}`, data: { type: 'list', columnId } });
  useLayoutEffect(() => setNodeRef(node), [setNodeRef, node]);
  return null;
}

function VirtualCards({
  scroller,
  listRef,
  ...props
}: Omit<CardsProps, 'columnId'> & { scroller: HTMLDivElement; listRef(node: HTMLDivElement | null): void }) {
  const { cards } = props;
  const virtualizer = useVirtualizer({
    count: cards.length,
    getScrollElement: () => scroller,
    estimateSize: () => 92,
    overscan: 2,
    gap: 8,
    getItemKey: (i) => cards[i].id,
  });
  return (
    <div ref={listRef} style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
      {virtualizer.getVirtualItems().map((item) => {
        const task = cards[item.index];
        return (
          <div
            key={item.key}
            data-index={item.index}
            ref={virtualizer.measureElement}
            className="absolute left-0 top-0 w-full"
            style={{ transform: `translateY(${item.start}px)` }}
          >
            <CardItem
              task={task}
              assigneeIds={props.assignees[task.id]}
              ctx={props.ctx}
              grab={props.grab}
              dragging={task.id === props.activeId}
              line={task.id === props.lineBefore ? 'before' : null}
            />
          </div>
        );
      })}
    </div>
  );
}

const DropLine = () => <div data-testid="drop-line" className="my-1 h-0.5 rounded-full bg-brand" />;

/** One card; a press on it may start a drag (see CardGrab). */
const CardItem = memo(function CardItem({
  task,
  assigneeIds,
  ctx,
  grab,
  dragging,
  line,
}: {
  task: BoardTask;
  assigneeIds: string[] | undefined;
  ctx: CardContext;
  grab: CardGrab;
  dragging: boolean;
  line: 'before' | null;
}) {
  return (
    <div
      data-testid="board-card"
      data-task-id={task.id}
      className={clsx('relative cursor-pointer touch-none', dragging && 'opacity-40')}
      onClick={() => ctx.onOpen(task)}
      onPointerDown={(e) => grab.press(e, task)}
      onKeyDown={(e) => grab.key(e, task)}
      role="article"
      tabIndex={0}
      aria-disabled={false}
      aria-pressed={dragging || undefined}
      aria-roledescription="tarjeta"
      aria-describedby={grab.describedBy}
    >
      {line === 'before' && (
        <div
          data-testid="drop-line"
          className="absolute -top-1.5 left-0 right-0 h-0.5 rounded-full bg-brand"
        />
      )}
      <CardBody task={task} assigneeIds={assigneeIds} ctx={ctx} />
    </div>
  );
});
