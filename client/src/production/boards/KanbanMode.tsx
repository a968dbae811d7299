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
  memo,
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
  useDroppable,
  useSensor,
  useSensors,
  type Announcements,
  type CollisionDetection,
  type KeyboardCoordinateGetter,
  type DragEndEvent,
  type DragMoveEvent,
  type DragStartEvent,
  type DraggableAttributes,
  type DraggableSyntheticListeners,
} from '@dnd-kit/core';
import {
  horizontalListSortingStrategy,
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  arrayMove,
} from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useVirtualizer } from '@tanstack/react-virtual';
import { GripVertical, Plus } from 'lucide-react';
import clsx from 'clsx';
import type { BoardColumn, BoardTask } from './api';
import { boxUnder, dropTargetAt, nextAim, type ArrowKey } from './dropTarget';
import { DRAG_INSTRUCTIONS, dragMessage, type Place } from './dragAnnouncements';
import { CardBody, type CardContext } from './Card';
import { ColumnMenu, type ColumnMenuProps } from './ColumnMenu';
import { Composer, AddColumn } from './Composers';
import type { BoardState } from './useBoard';

export const COLUMN_WIDTH = 288;
/** Columns with at least this many cards draw only the ones in view. */
export const VIRTUAL_FROM = 40;
const WIP_OVER_COLOR = '#d97706';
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

/** What every card needs to start a drag; one object for the life of the board. */
interface CardGrab {
  press(event: React.PointerEvent<HTMLElement>, task: BoardTask): void;
  /** Space or Enter on the focused card picks it up. */
  key(event: React.KeyboardEvent<HTMLElement>, task: BoardTask): void;
  /** The drag library's instructions for screen readers. */
  describedBy: string;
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

interface ColumnProps {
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
const KanbanColumn = memo(function KanbanColumn(props: ColumnProps) {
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
