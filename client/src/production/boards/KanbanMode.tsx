// Columns mode: columns of cards, dragging cards between and within columns and columns by their
// handle. A drag moves nothing on the screen but a floating copy and an insertion line, so a
// pointer move costs only the cards whose drop state changed; long columns draw only the cards
// in view.

import { memo, useCallback, useMemo, useRef, useState } from 'react';
import {
  closestCenter,
  DndContext,
  DragOverlay,
  PointerSensor,
  pointerWithin,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragMoveEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, useSortable, arrayMove } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useVirtualizer } from '@tanstack/react-virtual';
import { GripVertical, Plus } from 'lucide-react';
import clsx from 'clsx';
import type { BoardColumn, BoardTask } from './api';
import { CardBody, type CardContext } from './Card';
import { ColumnMenu, type ColumnMenuProps } from './ColumnMenu';
import { Composer, AddColumn } from './Composers';
import type { BoardState } from './useBoard';

export const COLUMN_WIDTH = 288;
/** Columns with at least this many cards draw only the ones in view. */
export const VIRTUAL_FROM = 40;
const WIP_OVER_COLOR = '#d97706';

type DropData =
  | { type: 'card'; columnId: string; taskId: string }
  | { type: 'column-area'; columnId: string }
  | { type: 'column'; columnId: string };

interface Target {
  columnId: string;
  /** Index among the column's shown cards without the dragged one. */
  index: number;
}

const dataOf = (c: { data: { current?: unknown } }) => c.data.current as DropData | undefined;

/**
 * Cards: the column under the pointer, then the card under the pointer inside it. Columns: the
 * nearest column. Outside every column there is no target.
 */
const collision: CollisionDetection = (args) => {
  const kind = (args.active.data.current as { type?: string } | undefined)?.type;
  const ofType = (type: DropData['type']) => args.droppableContainers.filter((c) => dataOf(c)?.type === type);
  if (kind === 'column') return closestCenter({ ...args, droppableContainers: ofType('column') });
  const areas = pointerWithin({ ...args, droppableContainers: ofType('column-area') });
  if (!areas.length) return [];
  const area = args.droppableContainers.find((c) => c.id === areas[0].id);
  const columnId = area && dataOf(area)?.columnId;
  const cards = pointerWithin({
    ...args,
    droppableContainers: ofType('card').filter((c) => dataOf(c)?.columnId === columnId),
  });
  return cards.length ? [cards[0]] : [areas[0]];
};

export interface KanbanProps {
  board: BoardState;
  ctx: CardContext;
  isManager: boolean;
  dark: boolean;
  paint: string;
  onManageLabels?: () => void;
  onDeleteColumn(column: BoardColumn): void;
}

export function KanbanMode({
  board,
  ctx,
  isManager,
  dark,
  paint,
  onManageLabels,
  onDeleteColumn,
}: KanbanProps) {
  const data = board.data!;
  const { columns, tasks, assignees } = data;
  const { shownCards, actions } = board;
  const shown = useMemo(
    () => new Map(columns.map((c) => [c.id, shownCards(tasks, c.id)])),
    [columns, tasks, shownCards],
  );
  const [activeCard, setActiveCard] = useState<BoardTask | null>(null);
  const [activeColumn, setActiveColumn] = useState<BoardColumn | null>(null);
  const [target, setTarget] = useState<Target | null>(null);
  const targetRef = useRef<Target | null>(null);
  const [composerFor, setComposerFor] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const lastDragEnd = useRef(0);

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));

  const setTargetIfChanged = (next: Target | null) => {
    const cur = targetRef.current;
    if (cur?.columnId === next?.columnId && cur?.index === next?.index) return;
    targetRef.current = next;
    setTarget(next);
  };

  const onDragStart = ({ active }: DragStartEvent) => {
    const d = active.data.current as { type: string; columnId: string; taskId?: string };
    if (d.type === 'card') setActiveCard(tasks.find((t) => t.id === d.taskId) ?? null);
    else setActiveColumn(columns.find((c) => c.id === d.columnId) ?? null);
  };

  const onDragMove = ({ active, over, activatorEvent, delta }: DragMoveEvent) => {
    if ((active.data.current as { type?: string }).type !== 'card' || !over) return setTargetIfChanged(null);
    const d = over.data.current as DropData;
    const others = (shown.get(d.columnId) ?? []).filter((t) => t.id !== active.id);
    let index: number;
    if (d.type === 'card') {
      const i = others.findIndex((t) => t.id === d.taskId);
      if (i < 0) return setTargetIfChanged(null); // over its own place
      const start = activatorEvent as PointerEvent;
      const pointerY = (start.clientY ?? 0) + delta.y;
      index = pointerY > over.rect.top + over.rect.height / 2 ? i + 1 : i;
    } else {
      index = others.length;
    }
    const own = (shown.get(d.columnId) ?? []).findIndex((t) => t.id === active.id);
    setTargetIfChanged(own === index ? null : { columnId: d.columnId, index });
  };

  const finish = () => {
    setActiveCard(null);
    setActiveColumn(null);
    setTargetIfChanged(null);
    lastDragEnd.current = performance.now();
  };

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    const d = active.data.current as { type: string; columnId: string; taskId?: string };
    if (d.type === 'card') {
      const t = targetRef.current;
      if (t && d.taskId) actions.moveCard(d.taskId, t.columnId, t.index);
    } else if (over) {
      const to = (over.data.current as DropData | undefined)?.columnId;
      const ids = columns.map((c) => c.id);
      const from = ids.indexOf(d.columnId);
      const at = to ? ids.indexOf(to) : -1;
      if (from >= 0 && at >= 0 && from !== at) actions.reorderColumns(arrayMove(ids, from, at));
    }
    finish();
  };

  // A click that ends a drag is not a click on the card.
  const cardCtx = useMemo<CardContext>(
    () => ({
      ...ctx,
      onOpen: (task) => {
        if (performance.now() - lastDragEnd.current > 150) ctx.onOpen(task);
      },
    }),
    [ctx],
  );

  const closeComposer = useCallback(() => setComposerFor(null), []);
  const onDeleteColumnRef = useRef(onDeleteColumn);
  onDeleteColumnRef.current = onDeleteColumn;
  const menu = useMemo<Omit<ColumnMenuProps, 'column'>>(
    () => ({
      isManager,
      sort: board.sort,
      labelFilter: board.labelFilter,
      labels: board.labels,
      onSort: board.setSort,
      onLabelFilter: board.setLabelFilter,
      onManageLabels,
      onRole: actions.chooseColumnRole,
      onRename: (c) => setRenaming(c.id),
      onColor: actions.setColumnColor,
      onWip: actions.setWipLimit,
      onDelete: (c) => onDeleteColumnRef.current(c),
    }),
    [
      isManager,
      board.sort,
      board.labelFilter,
      board.labels,
      board.setSort,
      board.setLabelFilter,
      onManageLabels,
      actions,
    ],
  );
  const finishRename = useCallback(
    (column: BoardColumn, name: string | null) => {
      setRenaming(null);
      if (name !== null) actions.renameColumn(column, name);
    },
    [actions],
  );

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={collision}
      onDragStart={onDragStart}
      onDragMove={onDragMove}
      onDragEnd={onDragEnd}
      onDragCancel={finish}
      // Scroll only when the pointer comes close to an edge: columns are wide, and the default
      // (a fifth of the board) scrolls the column aimed at away from under the pointer.
      autoScroll={{ threshold: { x: 0.06, y: 0.1 }, acceleration: 6 }}
    >
      <div
        data-testid="board-area"
        data-dark={dark || undefined}
        className={clsx(
          'flex h-full gap-3 overflow-x-auto rounded-2xl p-3',
          dark ? 'text-white' : 'text-ink',
        )}
        style={{ background: paint }}
      >
        <SortableContext items={columns.map((c) => `col:${c.id}`)} strategy={horizontalListSortingStrategy}>
          {columns.map((column) => (
            <KanbanColumn
              key={column.id}
              column={column}
              cards={shown.get(column.id) ?? []}
              assignees={assignees}
              ctx={cardCtx}
              dark={dark}
              activeId={activeCard?.id ?? null}
              dropIndex={target?.columnId === column.id ? target.index : null}
              composerOpen={composerFor === column.id}
              onOpenComposer={setComposerFor}
              onCloseComposer={closeComposer}
              onQuickAdd={actions.quickAdd}
              renaming={renaming === column.id}
              onRenamed={finishRename}
              labelFilter={board.labelFilter}
              menu={menu}
            />
          ))}
        </SortableContext>
        {isManager && <AddColumn dark={dark} onCreate={actions.addColumn} />}
      </div>
      <DragOverlay dropAnimation={null}>
        {activeCard ? (
          <div style={{ width: COLUMN_WIDTH - 16 }} className="rotate-1 cursor-grabbing">
            <CardBody task={activeCard} assigneeIds={assignees[activeCard.id]} ctx={cardCtx} />
          </div>
        ) : activeColumn ? (
          <div
            style={{ width: COLUMN_WIDTH }}
            className="rounded-2xl border border-line bg-panel/90 p-3 text-sm font-semibold text-ink shadow-xl"
          >
            {activeColumn.name}
          </div>
        ) : null}
      </DragOverlay>
    </DndContext>
  );
}

interface ColumnProps {
  column: BoardColumn;
  cards: BoardTask[];
  assignees: Record<string, string[]>;
  ctx: CardContext;
  dark: boolean;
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

const KanbanColumn = memo(function KanbanColumn(props: ColumnProps) {
  const { column, cards, dark, dropIndex, activeId } = props;
  const sortable = useSortable({ id: `col:${column.id}`, data: { type: 'column', columnId: column.id } });
  const area = useDroppable({ id: `area:${column.id}`, data: { type: 'column-area', columnId: column.id } });
  const setRefs = useCallback(
    (node: HTMLElement | null) => {
      sortable.setNodeRef(node);
      area.setNodeRef(node);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [sortable.setNodeRef, area.setNodeRef],
  );
  const count = cards.length;
  const over = column.wip_limit !== null && count > column.wip_limit;
  // Where the insertion line goes: above the card at dropIndex, or after the last one.
  const others = activeId ? cards.filter((t) => t.id !== activeId) : cards;
  const lineBefore = dropIndex !== null && dropIndex < others.length ? others[dropIndex].id : null;
  const lineAtEnd = dropIndex !== null && dropIndex >= others.length;

  return (
    <section
      ref={setRefs}
      data-testid="board-column"
      data-column-id={column.id}
      aria-label={column.name}
      className={clsx(
        'flex max-h-full shrink-0 flex-col rounded-2xl',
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
      <header className="flex items-center gap-1.5 px-2.5 pb-1.5 pt-3">
        <button
          type="button"
          aria-label="Mover columna"
          className={clsx('cursor-grab rounded p-0.5', dark ? 'text-white/60' : 'text-muted')}
          {...sortable.attributes}
          {...sortable.listeners}
        >
          <GripVertical aria-hidden className="h-4 w-4" />
        </button>
        <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: column.color }} />
        {props.renaming ? (
          <RenameField name={column.name} onDone={(name) => props.onRenamed(column, name)} />
        ) : (
          <h3
            className={clsx('min-w-0 truncate text-sm font-semibold', props.menu.isManager && 'cursor-text')}
            onClick={props.menu.isManager ? () => props.menu.onRename(column) : undefined}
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
          onClick={() => props.onOpenComposer(column.id)}
          className={clsx(
            'rounded p-0.5',
            dark ? 'text-white/70 hover:text-white' : 'text-muted hover:text-ink',
          )}
        >
          <Plus aria-hidden className="h-4 w-4" />
        </button>
        <ColumnMenu column={column} dark={dark} {...props.menu} />
      </header>
      {(column.client_role || props.labelFilter) && (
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
          {props.labelFilter && (
            <span
              className={clsx(
                'truncate rounded-md px-1.5 py-0.5 text-[10px] font-medium',
                dark ? 'bg-white/15 text-white' : 'bg-brand/10 text-brand',
              )}
            >
              {props.labelFilter}
            </span>
          )}
        </div>
      )}

      <ColumnCards
        cards={cards}
        assignees={props.assignees}
        ctx={props.ctx}
        activeId={activeId}
        lineBefore={lineBefore}
        lineAtEnd={lineAtEnd}
      />

      <div className="px-2 pb-2 pt-1">
        {props.composerOpen ? (
          <Composer onAdd={(title) => props.onQuickAdd(column.id, title)} onClose={props.onCloseComposer} />
        ) : (
          <button
            type="button"
            onClick={() => props.onOpenComposer(column.id)}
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
    </section>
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
  cards: BoardTask[];
  assignees: Record<string, string[]>;
  ctx: CardContext;
  activeId: string | null;
  lineBefore: string | null;
  lineAtEnd: boolean;
}

function ColumnCards(props: CardsProps) {
  const scroller = useRef<HTMLDivElement>(null);
  return (
    <div ref={scroller} data-testid="column-cards" className="min-h-12 flex-1 overflow-y-auto px-2 py-1">
      {props.cards.length >= VIRTUAL_FROM ? (
        <VirtualCards {...props} scroller={scroller} />
      ) : (
        <div className="flex flex-col gap-2">
          {props.cards.map((task) => (
            <CardItem
              key={task.id}
              task={task}
              assigneeIds={props.assignees[task.id]}
              ctx={props.ctx}
              dragging={task.id === props.activeId}
              line={task.id === props.lineBefore ? 'before' : null}
            />
          ))}
        </div>
      )}
      {props.lineAtEnd && <DropLine />}
    </div>
  );
}

function VirtualCards({
  scroller,
  ...props
}: CardsProps & { scroller: React.RefObject<HTMLDivElement | null> }) {
  const { cards } = props;
  const virtualizer = useVirtualizer({
    count: cards.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => 92,
    overscan: 6,
    gap: 8,
    getItemKey: (i) => cards[i].id,
  });
  return (
    <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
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

const CardItem = memo(function CardItem({
  task,
  assigneeIds,
  ctx,
  dragging,
  line,
}: {
  task: BoardTask;
  assigneeIds: string[] | undefined;
  ctx: CardContext;
  dragging: boolean;
  line: 'before' | null;
}) {
  const data = { type: 'card', columnId: task.column_id, taskId: task.id };
  const drag = useDraggable({ id: task.id, data });
  const drop = useDroppable({ id: `card:${task.id}`, data });
  const setRefs = useCallback(
    (node: HTMLElement | null) => {
      drag.setNodeRef(node);
      drop.setNodeRef(node);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [drag.setNodeRef, drop.setNodeRef],
  );
  return (
    <div
      ref={setRefs}
      data-testid="board-card"
      data-task-id={task.id}
      className={clsx('relative cursor-pointer touch-none', dragging && 'opacity-40')}
      onClick={() => ctx.onOpen(task)}
      {...drag.listeners}
      {...drag.attributes}
      role="article"
      aria-roledescription="tarjeta"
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
