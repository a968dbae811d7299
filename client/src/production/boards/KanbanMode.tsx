// Columns mode: columns of cards, dragging cards between and within columns and columns by their
// handle. A drag moves nothing on the screen but a floating copy and an insertion line, so a
// pointer move costs only the cards whose drop state changed; long columns draw only the cards
// in view.
//
// The drag library redraws each of its draggables and drop targets whenever the dragged item or
// the target under the pointer changes, and measures every drop target when a drag starts. So
// the cards are neither: one draggable stands for the card last pressed (a press on a card points
// it at that card before the library sees the press), and where a dragged card would land is
// found from the columns and cards drawn under the pointer. A drag then redraws the columns, the
// dragged card and the insertion line, never the other cards.

import {
  startTransition,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import { flushSync } from 'react-dom';
import {
  closestCenter,
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  useDraggable,
  useSensor,
  useSensors,
  type Announcements,
  type CollisionDetection,
  type KeyboardCoordinateGetter,
  type DragEndEvent,
  type DragMoveEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import {
  horizontalListSortingStrategy,
  SortableContext,
  sortableKeyboardCoordinates,
  arrayMove,
} from '@dnd-kit/sortable';
import clsx from 'clsx';
import type { BoardColumn, BoardTask } from './api';
import { boxUnder, dropTargetAt, nextAim, type ArrowKey } from './dropTarget';
import { DRAG_INSTRUCTIONS, dragMessage, type Place } from './dragAnnouncements';
import { CardBody, type CardContext } from './Card';
import type { ColumnMenuProps } from './ColumnMenu';
import { AddColumn } from './Composers';
import type { BoardState } from './useBoard';
import { COLUMN_WIDTH, KanbanColumn, type CardGrab } from './KanbanColumn';

/**
 * A drag starts after 5 px. One object for the life of the page: new options would make new
 * sensors, and with them new handlers for every card, so every card would redraw whenever the
 * board does (as on each move of the insertion line).
 */
const POINTER_OPTIONS = { activationConstraint: { distance: 5 } };

/**
 * The drop targets: each column, for column drags, and each column's list of cards, for card
 * drags. The list is a target only so that the library scrolls the column under a dragged card
 * near its top or bottom edge (it scrolls the scrolling boxes around the target).
 */
interface DropData {
  type: 'column' | 'list';
  columnId: string;
}

interface Target {
  columnId: string;
  /** Index among the column's shown cards without the dragged one. */
  index: number;
}

const dataOf = (c: { data: { current?: unknown } }) => c.data.current as DropData | undefined;

/** Columns: the nearest column. Cards: the list of cards under the pointer, if any. */
const collision: CollisionDetection = (args) => {
  const kind = (args.active.data.current as { type?: string } | undefined)?.type;
  const ofType = (type: DropData['type']) => args.droppableContainers.filter((c) => dataOf(c)?.type === type);
  if (kind === 'column') return closestCenter({ ...args, droppableContainers: ofType('column') });
  const under = pointerWithin({ ...args, droppableContainers: ofType('list') });
  return under.length ? [under[0]] : [];
};

/** The drawn elements matching `selector` inside `root`, each with its box, measured as walked. */
function* drawn(root: Element | null, selector: string, idOf: (node: HTMLElement) => string | undefined) {
  for (const node of root?.querySelectorAll<HTMLElement>(selector) ?? []) {
    const id = idOf(node);
    if (id) yield { id, node, rect: node.getBoundingClientRect() };
  }
}

/** Columns whose cards are the same objects in the same order keep their list, so they do not redraw. */
function sameCards(a: BoardTask[] | undefined, b: BoardTask[]) {
  return !!a && a.length === b.length && a.every((t, i) => t === b[i]);
}

/** A column's tasks in the order of the board's list, and the cards it shows of them. */
interface ShownColumn {
  own: BoardTask[];
  cards: BoardTask[];
}
interface ShownColumns {
  /** The ordering the cards were chosen with; another one chooses again. */
  order: (tasks: BoardTask[], columnId: string) => BoardTask[];
  columns: Map<string, ShownColumn>;
}
const NO_CARDS: BoardTask[] = [];

function tasksByColumn(tasks: BoardTask[]) {
  const groups = new Map<string, BoardTask[]>();
  for (const t of tasks) {
    const group = groups.get(t.column_id);
    if (group) group.push(t);
    else groups.set(t.column_id, [t]);
  }
  return groups;
}

interface Pressed {
  taskId: string;
  columnId: string | null;
}

interface SourceHandle {
  setNode(node: HTMLElement | null): void;
  onPointerDown?: (event: React.PointerEvent<HTMLElement>) => void;
  onKeyDown?: (event: React.KeyboardEvent<HTMLElement>) => void;
}

const NO_CARD = 'card:none';
const ARROWS = new Set<string>(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);

/** The one card draggable: the card last pressed, or none. Draws nothing. */
function CardSource({
  pressed,
  handleRef,
}: {
  pressed: Pressed | null;
  handleRef: React.RefObject<SourceHandle | null>;
}) {
  const drag = useDraggable({
    id: pressed?.taskId ?? NO_CARD,
    data: pressed ? { type: 'card', columnId: pressed.columnId, taskId: pressed.taskId } : undefined,
    disabled: !pressed,
  });
  const { setNodeRef, listeners } = drag;
  useLayoutEffect(() => {
    handleRef.current = {
      setNode: setNodeRef,
      onPointerDown: listeners?.onPointerDown as SourceHandle['onPointerDown'],
      onKeyDown: listeners?.onKeyDown as SourceHandle['onKeyDown'],
    };
  }, [handleRef, setNodeRef, listeners]);
  return null;
}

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
  const lastShown = useRef<ShownColumns>({ order: shownCards, columns: new Map() });
  const shown = useMemo(() => {
    const before = lastShown.current;
    const next = new Map<string, ShownColumn>();
    for (const [columnId, own] of tasksByColumn(tasks)) {
      const prev = before.order === shownCards ? before.columns.get(columnId) : undefined;
      // A column whose tasks are the same objects in the same order shows what it showed.
      if (prev && sameCards(prev.own, own)) {
        next.set(columnId, prev);
        continue;
      }
      const cards = shownCards(own, columnId);
      next.set(columnId, { own, cards: prev && sameCards(prev.cards, cards) ? prev.cards : cards });
    }
    return { order: shownCards, columns: next };
  }, [tasks, shownCards]);
  useEffect(() => {
    lastShown.current = shown;
  }, [shown]);
  const cardsOf = (columnId: string) => shown.columns.get(columnId)?.cards ?? NO_CARDS;
  // A new list on every drawing would hand the columns a new sorting context each time.
  const columnIds = useMemo(() => columns.map((c) => `col:${c.id}`), [columns]);
  const [activeCard, setActiveCard] = useState<BoardTask | null>(null);
  const [pressed, setPressed] = useState<Pressed | null>(null);
  const source = useRef<SourceHandle | null>(null);
  const dragging = useRef(false);
  // Given to the drag library as its id, this is also the id of its instructions for screen
  // readers, which every card refers to.
  const dndId = useId();
  // Points the card draggable at the pressed card, then hands the press (or key) to the drag
  // library, as the card's own draggable would have had it.
  const grab = useMemo<CardGrab>(() => {
    const pointAt = (node: HTMLElement, task: BoardTask) => {
      const next = { taskId: task.id, columnId: task.column_id };
      flushSync(() =>
        setPressed((cur) => (cur?.taskId === next.taskId && cur.columnId === next.columnId ? cur : next)),
      );
      source.current?.setNode(node);
    };
    return {
      describedBy: dndId,
      press(event, task) {
        if (dragging.current || !event.isPrimary || event.button !== 0) return;
        pointAt(event.currentTarget, task);
        source.current?.onPointerDown?.(event);
      },
      key(event, task) {
        // Keys on the card's own buttons are theirs.
        if (dragging.current || event.target !== event.currentTarget) return;
        if (event.key !== ' ' && event.key !== 'Enter') return;
        pointAt(event.currentTarget, task);
        source.current?.onKeyDown?.(event);
      },
    };
  }, [dndId]);
  // Only the dragged card's column needs to know it is dragged (as it is now, should a reload
  // have moved it meanwhile).
  const activeColumnId = useMemo(
    () => (activeCard ? (tasks.find((t) => t.id === activeCard.id)?.column_id ?? null) : null),
    [activeCard, tasks],
  );
  const [activeColumn, setActiveColumn] = useState<BoardColumn | null>(null);
  const [target, setTarget] = useState<Target | null>(null);
  const targetRef = useRef<Target | null>(null);
  const [composerFor, setComposerFor] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const lastDragEnd = useRef(0);
  const areaRef = useRef<HTMLDivElement>(null);
  // Where the pointer is on the screen; the drag library reports moves relative to where the
  // board was scrolled when the drag began, the cards' boxes are where they are now.
  const pointer = useRef<{ x: number; y: number } | null>(null);
  useEffect(() => {
    const track = (e: PointerEvent) => {
      pointer.current = { x: e.clientX, y: e.clientY };
    };
    window.addEventListener('pointermove', track, { capture: true, passive: true });
    window.addEventListener('pointerdown', track, { capture: true, passive: true });
    return () => {
      window.removeEventListener('pointermove', track, { capture: true });
      window.removeEventListener('pointerdown', track, { capture: true });
    };
  }, []);

  // Where a card lifted by keyboard is aimed: a column and an index among its shown cards
  // without the dragged one. The arrows change it; the drop target is then found as for the
  // mouse, at a point over the card the index names.
  const aim = useRef<Target | null>(null);
  const aimAt = (draggedId: string) => {
    const a = aim.current;
    const column = a
      ? ([...drawn(areaRef.current, '[data-testid="board-column"]', (n) => n.dataset.columnId)].find(
          (c) => c.id === a.columnId,
        ) ?? null)
      : null;
    if (!a || !column) return null;
    const shownIds = cardsOf(a.columnId).map((t) => t.id);
    const others = shownIds.filter((id) => id !== draggedId);
    const cards = [...drawn(column.node, '[data-task-id]', (n) => n.dataset.taskId)];
    const rectOf = (id: string | undefined) => cards.find((c) => c.id === id)?.rect;
    const before = rectOf(others[a.index]);
    const after = rectOf(others[a.index - 1]);
    // The point: the upper quarter of the card it goes before, the lower quarter of the card it
    // goes after, or the top of an empty column's list. The floating copy goes to the line.
    let at: { x: number; y: number };
    let line: number;
    if (before) {
      at = { x: before.left + before.width / 2, y: before.top + before.height / 4 };
      line = before.top;
    } else if (after) {
      at = { x: after.left + after.width / 2, y: after.bottom - after.height / 4 };
      line = after.bottom;
    } else if (!others.length) {
      const list = column.node.querySelector('[data-testid="column-cards"]')?.getBoundingClientRect();
      line = list?.top ?? column.rect.top;
      at = { x: column.rect.left + column.rect.width / 2, y: line + 4 };
    } else return null; // not drawn: a long column's card out of view
    setTargetIfChanged(dropTargetAt(column, shownIds, cards, draggedId, at.x, at.y));
    return { x: column.rect.left + 12, y: line + 6 };
  };
  const keyStep = useRef<KeyboardCoordinateGetter>(() => undefined);
  keyStep.current = (event, args) => {
    if ((args.context.active?.data.current as { type?: string } | undefined)?.type === 'column') {
      return sortableKeyboardCoordinates(event, args);
    }
    const a = aim.current;
    const draggedId = args.active ? String(args.active) : null;
    if (!a || !draggedId || !ARROWS.has(event.code)) return undefined;
    const room = (columnId: string) => cardsOf(columnId).filter((t) => t.id !== draggedId).length;
    const next = nextAim(
      a,
      event.code as ArrowKey,
      columns.map((c) => c.id),
      room,
    );
    if (!next) return undefined;
    aim.current = next;
    const to = aimAt(draggedId);
    if (!to) aim.current = a; // the aim stays where a drop would land
    return to ?? undefined;
  };
  // One object for the life of the page, as with the pointer's options.
  const keyboardOptions = useMemo(
    () => ({ coordinateGetter: ((event, args) => keyStep.current(event, args)) as KeyboardCoordinateGetter }),
    [],
  );
  const sensors = useSensors(
    useSensor(PointerSensor, POINTER_OPTIONS),
    useSensor(KeyboardSensor, keyboardOptions),
  );

  const setTargetIfChanged = (next: Target | null) => {
    const cur = targetRef.current;
    if (cur?.columnId === next?.columnId && cur?.index === next?.index) return;
    targetRef.current = next;
    setTarget(next);
  };

  // Screen reader announcements. The library asks for them as a drag goes; they are worked out
  // from this drawing's board, which the handlers above have just updated.
  const droppedAt = useRef<Place | null>(null);
  const spokenTarget = useRef<Target | null>(null);
  const columnName = (id: string | undefined) => columns.find((c) => c.id === id)?.name ?? '';
  /** The card's own place, or the place a drop at `target` gives it. */
  const placeOf = (taskId: string, target?: Target): Place => {
    const own = tasks.find((t) => t.id === taskId)?.column_id ?? '';
    const columnId = target?.columnId ?? own;
    const cards = cardsOf(columnId);
    if (!target) {
      return {
        column: columnName(columnId),
        position: cards.findIndex((t) => t.id === taskId) + 1,
        count: cards.length,
      };
    }
    const others = cards.filter((t) => t.id !== taskId).length;
    return { column: columnName(columnId), position: target.index + 1, count: others + 1 };
  };
  const speak = useRef<Announcements>(null!);
  speak.current = {
    onDragStart({ active }) {
      const d = active.data.current as { type: string; columnId: string; taskId?: string };
      if (d.type !== 'card') return `Columna «${columnName(d.columnId)}» levantada.`;
      spokenTarget.current = null;
      const task = tasks.find((t) => t.id === d.taskId);
      return task && dragMessage('start', task.title, placeOf(task.id));
    },
    onDragMove({ active }) {
      const task = tasks.find((t) => t.id === active.id);
      const t = targetRef.current;
      const said = spokenTarget.current;
      if (!task || (said?.columnId === t?.columnId && said?.index === t?.index)) return undefined;
      spokenTarget.current = t;
      return dragMessage('over', task.title, t ? placeOf(task.id, t) : placeOf(task.id));
    },
    onDragOver({ active, over }) {
      const d = active.data.current as { type: string; columnId: string };
      const to = (over?.data.current as DropData | undefined)?.columnId;
      if (d.type !== 'column' || !to) return undefined;
      return `Columna «${columnName(d.columnId)}» junto a «${columnName(to)}».`;
    },
    onDragEnd({ active }) {
      const d = active.data.current as { type: string; columnId: string };
      if (d.type !== 'card') return `Columna «${columnName(d.columnId)}» soltada.`;
      const task = tasks.find((t) => t.id === active.id);
      return task && droppedAt.current ? dragMessage('drop', task.title, droppedAt.current) : undefined;
    },
    onDragCancel({ active }) {
      const d = active.data.current as { type: string; columnId: string };
      if (d.type !== 'card') return `Movimiento de la columna «${columnName(d.columnId)}» cancelado.`;
      const task = tasks.find((t) => t.id === active.id);
      return task && dragMessage('cancel', task.title, placeOf(task.id));
    },
  };
  // One object for the life of the page; it asks the latest drawing's announcements.
  const accessibility = useMemo(
    () => ({
      screenReaderInstructions: { draggable: DRAG_INSTRUCTIONS },
      announcements: {
        onDragStart: (e) => speak.current.onDragStart(e),
        onDragMove: (e) => speak.current.onDragMove?.(e),
        onDragOver: (e) => speak.current.onDragOver(e),
        onDragEnd: (e) => speak.current.onDragEnd(e),
        onDragCancel: (e) => speak.current.onDragCancel(e),
      } satisfies Announcements,
    }),
    [],
  );

  const onDragStart = ({ active, activatorEvent }: DragStartEvent) => {
    dragging.current = true;
    const d = active.data.current as { type: string; columnId: string; taskId?: string };
    if (d.type === 'card') {
      setActiveCard(tasks.find((t) => t.id === d.taskId) ?? null);
      aim.current =
        activatorEvent instanceof KeyboardEvent
          ? { columnId: d.columnId, index: cardsOf(d.columnId).findIndex((t) => t.id === d.taskId) }
          : null;
    } else setActiveColumn(columns.find((c) => c.id === d.columnId) ?? null);
  };

  // Cards land in the column under the pointer: above or below the card under it (by which half
  // it is on), else at the end; outside every column, nowhere.
  const onDragMove = ({ active, activatorEvent, delta }: DragMoveEvent) => {
    if ((active.data.current as { type?: string }).type !== 'card') return setTargetIfChanged(null);
    // Measured again, as a scroll may have moved the cards since the key.
    if (aim.current) return void aimAt(String(active.id));
    const start = activatorEvent as PointerEvent;
    const at = pointer.current ?? { x: (start.clientX ?? 0) + delta.x, y: (start.clientY ?? 0) + delta.y };
    const column = boxUnder(
      drawn(areaRef.current, '[data-testid="board-column"]', (n) => n.dataset.columnId),
      at.x,
      at.y,
    );
    const shownIds = column ? cardsOf(column.id).map((t) => t.id) : [];
    const cards = drawn(column?.node ?? null, '[data-task-id]', (n) => n.dataset.taskId);
    setTargetIfChanged(dropTargetAt(column, shownIds, cards, String(active.id), at.x, at.y));
  };

  const finish = () => {
    dragging.current = false;
    aim.current = null;
    setActiveCard(null);
    setActiveColumn(null);
    setTargetIfChanged(null);
    lastDragEnd.current = performance.now();
  };

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    const d = active.data.current as { type: string; columnId: string; taskId?: string };
    if (d.type === 'card') {
      const t = targetRef.current;
      const taskId = d.taskId;
      if (taskId) droppedAt.current = t ? placeOf(taskId, t) : placeOf(taskId);
      // The card is drawn in its new place by a render that may be split over frames, so the
      // frame of the drop stays short; until then it stays where it was, faded.
      if (t && taskId) {
        startTransition(() => {
          actions.moveCard(taskId, t.columnId, t.index);
          finish();
        });
        return;
      }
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
      id={dndId}
      sensors={sensors}
      accessibility={accessibility}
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
        ref={areaRef}
        data-testid="board-area"
        data-dark={dark || undefined}
        className={clsx(
          'flex h-full gap-3 overflow-x-auto rounded-2xl p-3',
          dark ? 'text-white' : 'text-ink',
        )}
        style={{ background: paint }}
      >
        <CardSource pressed={pressed} handleRef={source} />
        <SortableContext items={columnIds} strategy={horizontalListSortingStrategy}>
          {columns.map((column) => (
            <KanbanColumn
              key={column.id}
              column={column}
              cards={cardsOf(column.id)}
              assignees={assignees}
              ctx={cardCtx}
              grab={grab}
              dark={dark}
              activeId={activeColumnId === column.id ? activeCard!.id : null}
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
