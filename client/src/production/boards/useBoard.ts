// The state of one board view: what the loader read (or the snapshot showed), the workspace's
// members, labels, projects and clients, the sort and filters, and every card and column action.
// Actions change the view first and write afterwards; a failed write says so and reloads the
// board, so the screen never keeps showing a change the backend refused.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { backend, type Backend } from '../../core/backend/client';
import { createCoalescer, openChannel } from '../../core/cache/realtime';
import { useToast } from '../../core/toast/ToastProvider';
import { DEFAULT_COLUMN_COLOR, priorityWeight, type ClientRole } from '../records';
import type { WriteResult } from '../../core/backend/write';
import * as api from './api';
import type {
  BoardColumn,
  BoardData,
  BoardMember,
  BoardProject,
  BoardTask,
  LabelDef,
  TaskPatch,
} from './api';
import { applyRole, nextRole } from './columnRole';
import { cardsOfColumn, planMove, quickAddPosition, renumberedOrder, type SortMode } from './ordering';
import {
  boardSnapshotKey,
  membersSnapshotKey,
  readSnapshot,
  replaceSnapshot,
  writeSnapshot,
} from './snapshot';
import { isOwnEcho } from './state/echo';
import { isUndoKey, popUndo, pushUndo, type UndoEntry } from './undo';

export const SAVE_FAILED = 'No se pudo guardar el cambio.';
export const REALTIME_DELAY_MS = 200;
export const UNDO_NOTICE_MS = 2200;

const quoted = (title: string) => `"${title}"`;

export type BoardMode = 'tablero' | 'mes' | 'gantt';

export interface UndoNotice {
  label: string;
  /** Bumped on every undo so the same label twice restarts the notice. */
  serial: number;
}

export interface BoardOptions {
  boardId: string;
  companyId: string;
  userId: string;
  client?: Backend;
}

/**
 * Whether two values hold the same data as JSON would write it (plain objects, arrays and
 * primitives; key order and keys left undefined aside). A reload compares every task of the
 * board, so this walks the values rather than writing both out as text.
 */
export function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameData(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let keys = 0;
  for (const k of Object.keys(x)) {
    if (x[k] === undefined) continue;
    keys++;
    if (!sameData(x[k], y[k])) return false;
  }
  for (const k of Object.keys(y)) if (y[k] !== undefined) keys--;
  return keys === 0;
}

/** Logs a failed side read; what the view showed stays. */
const logFailedRead = (what: string) => (error: unknown) => {
  console.error(`Error al cargar ${what}:`, error);
  return null;
};

/**
 * Resolves once the next frame has been drawn (or after 100 ms, for a page that draws none,
 * being hidden); calls made in turn resolve in turn.
 */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      resolve();
    };
    requestAnimationFrame(() => setTimeout(go, 0));
    setTimeout(go, 100);
  });
}

export function useBoard({ boardId, companyId, userId, client = backend() }: BoardOptions) {
  const { toast } = useToast();
  const snapshotKey = boardSnapshotKey(boardId);
  const [data, setData] = useState<BoardData | null>(() => readSnapshot<BoardData>(snapshotKey));
  const [members, setMembers] = useState<BoardMember[]>(
    () => readSnapshot<BoardMember[]>(membersSnapshotKey(companyId)) ?? [],
  );
  const [labels, setLabels] = useState<LabelDef[]>([]);
  const [projects, setProjects] = useState<BoardProject[]>([]);
  const [clientNames, setClientNames] = useState<Record<string, string>>({});
  const [mode, setMode] = useState<BoardMode>('tablero');
  const [sort, setSort] = useState<SortMode>('manual');
  const [labelFilter, setLabelFilter] = useState<string | null>(null);
  const [columnFilter, setColumnFilter] = useState<string | null>(null);
  const [notice, setNotice] = useState<UndoNotice | null>(null);

  const dataRef = useRef(data);
  dataRef.current = data;
  const undoStack = useRef<UndoEntry[]>([]);
  const loadSerial = useRef(0);
  /** Counts the view's own changes, so a reload that overlaps one is not applied. */
  const localChanges = useRef(0);
  /** The view's writes not yet answered, and reloads waiting for them to be. */
  const writesInFlight = useRef(0);
  const writesSettled = useRef<(() => void)[]>([]);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // ---- loading ----

  const reload = useCallback(async () => {
    const serial = ++loadSerial.current;
    let loaded: BoardData;
    let changesBefore: number;
    // When the view changed while the board was read, or one of its writes is still on its way,
    // the answer may predate that write and would bring back what was just moved or deleted:
    // read again, once the writes are answered.
    do {
      while (writesInFlight.current > 0) {
        await new Promise<void>((resolve) => writesSettled.current.push(resolve));
      }
      changesBefore = localChanges.current;
      try {
        loaded = await api.loadBoard(client, boardId);
      } catch (error) {
        // A failed read keeps the board (and its snapshot) as shown; the next change retries.
        console.error('Error al cargar el tablero:', error);
        return;
      }
      // A later reload started meanwhile: its answer is the newer one.
      if (!alive.current || serial !== loadSerial.current) return;
    } while (localChanges.current !== changesBefore || writesInFlight.current > 0);
    writeSnapshot(snapshotKey, loaded);
    // Replace only what differs, so a quiet reload of unchanged data redraws nothing.
    setData((current) => {
      if (!current) return loaded;
      const next: BoardData = {
        columns: sameData(current.columns, loaded.columns) ? current.columns : loaded.columns,
        tasks: mergeTasks(current.tasks, loaded.tasks),
        projectId: loaded.projectId,
        bg: loaded.bg,
        assignees: sameData(current.assignees, loaded.assignees) ? current.assignees : loaded.assignees,
      };
      return next.columns === current.columns &&
        next.tasks === current.tasks &&
        next.assignees === current.assignees &&
        next.projectId === current.projectId &&
        next.bg === current.bg
        ? current
        : next;
    });
  }, [client, boardId, snapshotKey]);

  const reloadLabels = useCallback(async (): Promise<LabelDef[] | null> => {
    const loaded = await api.loadLabels(client, companyId).catch(logFailedRead('las etiquetas'));
    if (loaded && alive.current) setLabels((current) => (sameData(current, loaded) ? current : loaded));
    return loaded ?? null;
  }, [client, companyId]);

  useEffect(() => {
    void reload();
    void reloadLabels();
    void api
      .loadProjects(client, companyId)
      .then((p) => alive.current && setProjects(p), logFailedRead('los proyectos'));
    void api
      .loadClientNames(client, companyId)
      .then((c) => alive.current && setClientNames(c), logFailedRead('los clientes'));
    const membersKey = membersSnapshotKey(companyId);
    if (!readSnapshot(membersKey)) {
      void api.loadMembers(client, companyId).then((m) => {
        writeSnapshot(membersKey, m);
        if (alive.current) setMembers(m);
      }, logFailedRead('los miembros'));
    }
  }, [client, companyId, reload, reloadLabels]);

  // ---- realtime: other people's changes arrive as one reload per quiet 200 ms ----

  const reloadRef = useRef(reload);
  reloadRef.current = reload;
  const labelsRef = useRef(reloadLabels);
  labelsRef.current = reloadLabels;
  useEffect(() => {
    const coalescer = createCoalescer(() => void reloadRef.current(), REALTIME_DELAY_MS);
    const filter = `board_id=eq.${boardId}`;
    const close = openChannel(
      client,
      `board:${boardId}`,
      [
        { table: 'tasks', filter },
        { table: 'board_columns', filter },
        { table: 'task_assignees' },
        { table: 'task_labels' },
      ],
      (change) => {
        // Label definitions are the workspace's: they reload the labels, not the board.
        if (change.table === 'task_labels') void labelsRef.current();
        else if (!isOwnEcho(dataRef.current, change)) coalescer.trigger();
      },
    );
    return () => {
      coalescer.cancel();
      close();
    };
  }, [client, boardId]);

  // ---- writing ----

  const change = useCallback(
    (fn: (d: BoardData) => BoardData) => {
      localChanges.current += 1;
      // The snapshot takes the new state itself: the change runs once, not again on a copy.
      setData((d) => {
        if (!d) return d;
        const next = fn(d);
        replaceSnapshot(snapshotKey, next);
        return next;
      });
    },
    [snapshotKey],
  );

  const failed = useCallback(
    (error: WriteResult) => {
      if (!error) return false;
      console.error('Error al guardar el tablero:', error.message);
      toast(SAVE_FAILED, 'error');
      void reloadRef.current();
      return true;
    },
    [toast],
  );

  /**
   * Sends a write; a failure is reported and the board reloaded. Writes start once the change
   * is on screen, in the order they were made: the frame that shows a change (a drop, say) does
   * not also pay for starting its request.
   */
  const send = useCallback(
    (write: () => Promise<WriteResult>) => {
      writesInFlight.current += 1;
      return afterNextFrame()
        .then(write)
        .then(failed, (error: unknown) => failed({ message: String(error) }))
        .finally(() => {
          // A read that overlapped the write may predate it.
          localChanges.current += 1;
          writesInFlight.current -= 1;
          if (writesInFlight.current > 0) return;
          const waiting = writesSettled.current;
          writesSettled.current = [];
          for (const resume of waiting) resume();
        });
    },
    [failed],
  );

  const patchTask = useCallback(
    (id: string, patch: Partial<BoardTask>) =>
      change((d) => ({ ...d, tasks: d.tasks.map((t) => (t.id === id ? { ...t, ...patch } : t)) })),
    [change],
  );

  const pushEntry = useCallback((label: string, undo: () => Promise<void>) => {
    undoStack.current = pushUndo(undoStack.current, { label, undo });
  }, []);

  /** Writes back the fields of `before` that `patch` changed, locally and in the backend. */
  const restoreFields = useCallback(
    async (task: BoardTask, patch: TaskPatch) => {
      const back = Object.fromEntries(
        Object.keys(patch).map((k) => [k, task[k as keyof TaskPatch]]),
      ) as TaskPatch;
      patchTask(task.id, back);
      await send(() => api.updateTask(client, task.id, back));
    },
    [client, patchTask, send],
  );

  const weightOf = useMemo(() => {
    return (t: BoardTask) => priorityWeight(t.labels, labels);
  }, [labels]);

  const shownCards = useCallback(
    (tasks: BoardTask[], columnId: string) => cardsOfColumn(tasks, columnId, sort, labelFilter, weightOf),
    [sort, labelFilter, weightOf],
  );

  const columnRole = (columnId: string) =>
    dataRef.current?.columns.find((c) => c.id === columnId)?.client_role ?? null;

  const moveCard = useCallback(
    (taskId: string, columnId: string, index: number) => {
      const d = dataRef.current;
      const task = d?.tasks.find((t) => t.id === taskId);
      if (!d || !task) return;
      const plan = planMove(task, shownCards(d.tasks, columnId), columnId, columnRole(columnId), index);
      if (!plan) return;
      const patch: TaskPatch = { column_id: plan.column_id, position: plan.position };
      if (plan.clearApproval) Object.assign(patch, { client_approved: false, client_approved_at: null });
      if (plan.renumber) {
        // No position left between the neighbours: the column's cards take 1, 2, 3 ... at once.
        const order = renumberedOrder(
          d.tasks.filter((t) => t.column_id === columnId || t.id === task.id),
          task.id,
          plan.renumber,
        );
        const positionOf = new Map(order.map((id, k) => [id, k + 1]));
        patch.position = positionOf.get(task.id)!;
        change((data) => ({
          ...data,
          tasks: data.tasks.map((t) =>
            positionOf.has(t.id)
              ? { ...t, ...(t.id === task.id ? patch : {}), position: positionOf.get(t.id)! }
              : t,
          ),
        }));
        void send(async () => {
          const failed = await api.renumberCards(client, columnId, order);
          if (failed || !plan.clearApproval) return failed;
          return api.updateTask(client, task.id, { client_approved: false, client_approved_at: null });
        });
      } else {
        patchTask(task.id, patch);
        void send(() => api.updateTask(client, task.id, patch));
      }
      pushEntry('mover tarjeta', () =>
        restoreFields(task, {
          column_id: task.column_id,
          position: task.position,
          client_approved: task.client_approved,
          client_approved_at: task.client_approved_at,
        }),
      );
    },
    [change, client, patchTask, pushEntry, restoreFields, send, shownCards],
  );

  const toggleComplete = useCallback(
    (task: BoardTask) => {
      const completed = !task.completed;
      const patch: TaskPatch = { completed, completed_at: completed ? new Date().toISOString() : null };
      patchTask(task.id, patch);
      void send(() => api.updateTask(client, task.id, patch));
      pushEntry(completed ? `completar ${quoted(task.title)}` : 'marcar pendiente', () =>
        restoreFields(task, {
          completed: task.completed,
          // The instant it was completed, when known; otherwise now.
          completed_at: task.completed ? (task.completed_at ?? new Date().toISOString()) : null,
        }),
      );
      return completed;
    },
    [client, patchTask, pushEntry, restoreFields, send],
  );

  const togglePin = useCallback(
    (task: BoardTask) => {
      const pinned = !task.pinned;
      patchTask(task.id, { pinned });
      void send(() => api.updateTask(client, task.id, { pinned }));
      pushEntry(pinned ? `fijar ${quoted(task.title)}` : 'quitar fijado', () =>
        restoreFields(task, { pinned: task.pinned }),
      );
    },
    [client, patchTask, pushEntry, restoreFields, send],
  );

  const reschedule = useCallback(
    (task: BoardTask, fields: Pick<TaskPatch, 'start_date' | 'due_date'>) => {
      const patch: TaskPatch = {};
      if ('start_date' in fields && fields.start_date !== task.start_date)
        patch.start_date = fields.start_date;
      if ('due_date' in fields && fields.due_date !== task.due_date) patch.due_date = fields.due_date;
      if (!Object.keys(patch).length) return;
      patchTask(task.id, patch);
      void send(() => api.updateTask(client, task.id, patch));
      pushEntry(`reprogramar ${quoted(task.title)}`, () => restoreFields(task, patch));
    },
    [client, patchTask, pushEntry, restoreFields, send],
  );

  const deleteCard = useCallback(
    (task: BoardTask) => {
      const assignees = dataRef.current?.assignees[task.id] ?? [];
      change((d) => ({ ...d, tasks: d.tasks.filter((t) => t.id !== task.id) }));
      void send(() => api.deleteTask(client, task.id));
      pushEntry(`eliminar ${quoted(task.title)}`, async () => {
        change((d) => (d.tasks.some((t) => t.id === task.id) ? d : { ...d, tasks: [...d.tasks, task] }));
        await send(() => api.restoreTask(client, companyId, task, assignees));
      });
    },
    [change, client, companyId, pushEntry, send],
  );

  const toggleSubtask = useCallback(
    (task: BoardTask, subtaskId: string) => {
      const sub = task.subtasks.find((s) => s.id === subtaskId);
      if (!sub) return;
      change((d) => ({
        ...d,
        tasks: d.tasks.map((t) =>
          t.id === task.id
            ? {
                ...t,
                subtasks: t.subtasks.map((s) => (s.id === subtaskId ? { ...s, completed: !s.completed } : s)),
              }
            : t,
        ),
      }));
      void send(() => api.updateSubtask(client, subtaskId, !sub.completed));
    },
    [change, client, send],
  );

  const quickAdd = useCallback(
    async (columnId: string, text: string) => {
      const title = text.trim();
      const d = dataRef.current;
      if (!title || !d) return;
      const position = quickAddPosition(d.tasks.filter((t) => t.column_id === columnId));
      const error = await api.insertTask(client, {
        company_id: companyId,
        board_id: boardId,
        column_id: columnId,
        project_id: d.projectId,
        title,
        position,
        created_by: userId,
      });
      if (!failed(error)) await reloadRef.current();
    },
    [boardId, client, companyId, failed, userId],
  );

  const reorderColumnsTo = useCallback(
    (ids: string[]) => {
      change((d) => ({
        ...d,
        columns: ids
          .map((id) => d.columns.find((c) => c.id === id))
          .filter((c): c is BoardColumn => !!c)
          .map((c, position) => ({ ...c, position })),
      }));
      void send(() => api.reorderColumns(client, boardId, ids));
    },
    [boardId, change, client, send],
  );

  const setBackground = useCallback(
    (bg: string) => {
      change((d) => ({ ...d, bg }));
      void send(() => api.setBoardBackground(client, boardId, bg));
    },
    [boardId, change, client, send],
  );

  const patchColumn = useCallback(
    (id: string, patch: Partial<BoardColumn>) =>
      change((d) => ({ ...d, columns: d.columns.map((c) => (c.id === id ? { ...c, ...patch } : c)) })),
    [change],
  );

  const addColumn = useCallback(
    async (text: string) => {
      const name = text.trim();
      const d = dataRef.current;
      if (!name || !d) return false;
      const last = d.columns.at(-1);
      const error = await api.insertColumn(client, {
        company_id: companyId,
        board_id: boardId,
        name,
        position: last ? last.position + 1 : 1,
        color: DEFAULT_COLUMN_COLOR,
      });
      if (failed(error)) return false;
      await reloadRef.current();
      return true;
    },
    [boardId, client, companyId, failed],
  );

  const renameColumn = useCallback(
    (column: BoardColumn, text: string) => {
      const name = text.trim();
      if (!name || name === column.name) return;
      patchColumn(column.id, { name });
      void send(() => api.updateColumn(client, column.id, { name }));
    },
    [client, patchColumn, send],
  );

  const setColumnColor = useCallback(
    (column: BoardColumn, color: string) => {
      patchColumn(column.id, { color });
      void send(() => api.updateColumn(client, column.id, { color }));
    },
    [client, patchColumn, send],
  );

  const chooseColumnRole = useCallback(
    (column: BoardColumn, chosen: ClientRole | null) => {
      const role = nextRole(column.client_role, chosen);
      change((d) => ({ ...d, columns: applyRole(d.columns, column.id, role) }));
      void send(() => api.setColumnRole(client, column.id, role));
    },
    [change, client, send],
  );

  const setWipLimit = useCallback(
    async (column: BoardColumn, text: string) => {
      const trimmed = text.trim();
      const parsed = trimmed === '' ? null : Math.max(0, Math.trunc(Number(trimmed)));
      const wip_limit = parsed === null || Number.isNaN(parsed) ? null : parsed;
      if (wip_limit === column.wip_limit) return;
      patchColumn(column.id, { wip_limit });
      if (!(await send(() => api.updateColumn(client, column.id, { wip_limit })))) await reloadRef.current();
    },
    [client, patchColumn, send],
  );

  /** False when the column still holds cards (whatever the filter shows); nothing is deleted then. */
  const columnIsEmpty = useCallback(
    (columnId: string) => !dataRef.current?.tasks.some((t) => t.column_id === columnId),
    [],
  );

  const deleteColumn = useCallback(
    async (column: BoardColumn) => {
      change((d) => ({ ...d, columns: d.columns.filter((c) => c.id !== column.id) }));
      if (!(await send(() => api.deleteColumn(client, column.id)))) await reloadRef.current();
    },
    [change, client, send],
  );

  // ---- undo ----

  const undo = useCallback(async () => {
    const [entry, rest] = popUndo(undoStack.current);
    if (!entry) return;
    undoStack.current = rest;
    setNotice((n) => ({ label: entry.label, serial: (n?.serial ?? 0) + 1 }));
    try {
      await entry.undo();
    } catch (error) {
      failed({ message: String(error) });
    }
    await reloadRef.current();
  }, [failed]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isUndoKey(event)) return;
      event.preventDefault();
      void undo();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [undo]);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), UNDO_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  const actions = useMemo(
    () => ({
      moveCard,
      toggleComplete,
      togglePin,
      reschedule,
      deleteCard,
      toggleSubtask,
      quickAdd,
      reorderColumns: reorderColumnsTo,
      setBackground,
      addColumn,
      renameColumn,
      setColumnColor,
      chooseColumnRole,
      setWipLimit,
      columnIsEmpty,
      deleteColumn,
    }),
    [
      moveCard,
      toggleComplete,
      togglePin,
      reschedule,
      deleteCard,
      toggleSubtask,
      quickAdd,
      reorderColumnsTo,
      setBackground,
      addColumn,
      renameColumn,
      setColumnColor,
      chooseColumnRole,
      setWipLimit,
      columnIsEmpty,
      deleteColumn,
    ],
  );

  return {
    data,
    loading: data === null,
    members,
    labels,
    projects,
    clientNames,
    mode,
    setMode,
    sort,
    setSort,
    labelFilter,
    setLabelFilter,
    columnFilter,
    setColumnFilter,
    shownCards,
    notice,
    undo,
    reload,
    reloadLabels,
    actions,
  };
}

export type BoardState = ReturnType<typeof useBoard>;
export type BoardActions = BoardState['actions'];

/**
 * The loaded tasks, keeping the current object of every task whose content did not change, so
 * memoised cards of untouched tasks do not redraw after a reload. The current list itself is
 * kept when nothing changed at all.
 */
export function mergeTasks(current: BoardTask[], loaded: BoardTask[]): BoardTask[] {
  const byId = new Map(current.map((t) => [t.id, t]));
  let same = current.length === loaded.length;
  const merged = loaded.map((t, i) => {
    const old = byId.get(t.id);
    if (old && sameData(old, t)) {
      if (current[i] !== old) same = false;
      return old;
    }
    same = false;
    return t;
  });
  return same ? current : merged;
}
