import { useEffect, useMemo, useRef } from 'react';
import { CalendarDays, Check, ChartGantt, Columns3, Paintbrush } from 'lucide-react';
import clsx from 'clsx';
import { useToast } from '../../core/toast/ToastProvider';
import { BOARD_BACKGROUND_GROUPS, BOARD_BACKGROUNDS, boardBackgroundOf } from '../records';
import type { BoardColumn, BoardMember, BoardProject, BoardTask, LabelDef } from './api';
import { CalendarMode } from './CalendarMode';
import type { CardContext } from './Card';
import { useConfirm, FloatingButton } from '../../ui';
import { GanttMode } from './GanttMode';
import { KanbanMode } from './KanbanMode';
import { useBoard, type BoardMode, type BoardState } from './useBoard';

/** What the task editor receives when a card is opened. */
export interface OpenTaskRequest {
  task: BoardTask;
  members: BoardMember[];
  assigneeIds: string[];
  labels: LabelDef[];
  projects: BoardProject[];
  /** The editor calls this after saving, so the board shows what was saved. */
  reload(): Promise<void>;
  /** Reads the label definitions again; answers them (null when the read failed). */
  reloadLabels(): Promise<LabelDef[] | null>;
}

/** What the labels manager receives from the column menu. */
export type ManageLabelsRequest = Pick<OpenTaskRequest, 'labels' | 'reloadLabels'>;

export interface BoardViewProps {
  boardId: string;
  companyId: string;
  userId: string;
  isManager: boolean;
  onOpenTask?: (request: OpenTaskRequest) => void;
  onManageLabels?: (request: ManageLabelsRequest) => void;
  className?: string;
}

const MODES: { value: BoardMode; label: string; icon: typeof Columns3 }[] = [
  { value: 'tablero', label: 'Tablero', icon: Columns3 },
  { value: 'mes', label: 'Calendario', icon: CalendarDays },
  { value: 'gantt', label: 'Gantt', icon: ChartGantt },
];

export const COLUMN_NOT_EMPTY = 'Mueve o elimina las tarjetas de esta columna antes de borrarla.';

/** One board as columns, calendar or Gantt; a new board id starts a new view. */
export function BoardView(props: BoardViewProps) {
  return <BoardViewInstance key={`${props.companyId}:${props.boardId}`} {...props} />;
}

function BoardViewInstance({
  boardId,
  companyId,
  userId,
  isManager,
  onOpenTask,
  onManageLabels,
  className = 'h-[calc(100vh-200px)] min-h-[460px]',
}: BoardViewProps) {
  const board = useBoard({ boardId, companyId, userId });
  const { toast } = useToast();
  const { dialog, ask } = useConfirm();
  const { data, members, labels, projects, clientNames, actions } = board;

  const boardRef = useLatest(board);
  const ctx = useMemo<CardContext>(
    () => ({
      membersById: new Map(members.map((m) => [m.id, m])),
      labelsByName: new Map(labels.map((l) => [l.name, l])),
      projectsById: new Map(projects.map((p) => [p.id, p])),
      clientNames,
      onOpen: (task) => {
        const b = boardRef.current;
        onOpenTask?.({
          task,
          members: b.members,
          assigneeIds: b.data?.assignees[task.id] ?? [],
          labels: b.labels,
          projects: b.projects,
          reload: b.reload,
          reloadLabels: b.reloadLabels,
        });
      },
      onToggleComplete: actions.toggleComplete,
      onTogglePin: actions.togglePin,
      onDelete: (task) => {
        void ask(`¿Eliminar "${task.title}"?`).then((yes) => {
          if (yes) actions.deleteCard(task);
        });
      },
      onToggleSubtask: actions.toggleSubtask,
    }),
    [members, labels, projects, clientNames, actions, ask, onOpenTask, boardRef],
  );

  const onDeleteColumn = (column: BoardColumn) => {
    if (!actions.columnIsEmpty(column.id)) {
      toast(COLUMN_NOT_EMPTY, 'info');
      return;
    }
    void ask(`¿Eliminar la columna "${column.name}"?`).then((yes) => {
      if (yes) void actions.deleteColumn(column);
    });
  };

  const background = boardBackgroundOf(data?.bg);
  const filtered = useMemo(
    () =>
      data
        ? board.columnFilter
          ? data.tasks.filter((t) => t.column_id === board.columnFilter)
          : data.tasks
        : [],
    [data, board.columnFilter],
  );

  return (
    <div className={clsx('flex flex-col gap-3', className)} data-testid="board-view" data-board-id={boardId}>
      <Toolbar board={board} isManager={isManager} />
      <div className="min-h-0 flex-1">
        {!data ? (
          <div className="flex h-full gap-3 rounded-2xl p-3" style={{ background: background.paint }}>
            {[0, 1, 2].map((i) => (
              <div key={i} className="h-64 w-72 animate-pulse rounded-2xl bg-white/40" />
            ))}
          </div>
        ) : board.mode === 'tablero' ? (
          <KanbanMode
            board={board}
            ctx={ctx}
            isManager={isManager}
            dark={background.dark}
            paint={background.paint}
            onManageLabels={
              onManageLabels &&
              (() => onManageLabels({ labels: boardRef.current.labels, reloadLabels: boardRef.current.reloadLabels }))
            }
            onDeleteColumn={onDeleteColumn}
          />
        ) : board.mode === 'mes' ? (
          <CalendarMode
            tasks={filtered}
            columns={data.columns}
            onOpen={ctx.onOpen}
            onReschedule={actions.reschedule}
          />
        ) : (
          <GanttMode
            tasks={filtered}
            columns={data.columns}
            onOpen={ctx.onOpen}
            onReschedule={actions.reschedule}
          />
        )}
      </div>
      {board.notice && (
        <div
          key={board.notice.serial}
          role="status"
          className="fixed bottom-6 left-1/2 z-[700] flex -translate-x-1/2 items-center gap-3 rounded-xl bg-slate-900 px-4 py-2.5 text-sm text-white shadow-xl"
        >
          <span>Deshecho: {board.notice.label}</span>
          <button
            type="button"
            onClick={() => void board.undo()}
            className="rounded-lg px-2 py-0.5 text-xs font-semibold text-sky-300 hover:bg-white/10"
          >
            Deshacer otra
          </button>
        </div>
      )}
      {dialog}
    </div>
  );
}

/** A ref that follows `value`, for event handlers that must see the latest state. */
function useLatest<T>(value: T) {
  const ref = useRef(value);
  useEffect(() => {
    ref.current = value;
  });
  return ref;
}

function Toolbar({ board, isManager }: { board: BoardState; isManager: boolean }) {
  const columns = board.data?.columns ?? [];
  const byName = [...columns].sort((a, b) => a.name.localeCompare(b.name, 'es'));
  const current = board.data?.bg ?? 'pizarra';
  return (
    <div className="flex flex-wrap items-center gap-2">
      <div
        className="inline-flex rounded-xl border border-line bg-panel p-0.5"
        role="group"
        aria-label="Vista"
      >
        {MODES.map(({ value, label, icon: Icon }) => (
          <button
            key={value}
            type="button"
            aria-pressed={board.mode === value}
            onClick={() => board.setMode(value)}
            className={clsx(
              'flex items-center gap-1.5 rounded-lg px-3 py-1 text-xs font-medium',
              board.mode === value ? 'bg-brand/10 text-brand' : 'text-muted hover:text-ink',
            )}
          >
            <Icon aria-hidden className="h-3.5 w-3.5" />
            {label}
          </button>
        ))}
      </div>
      {board.mode !== 'tablero' && (
        <select
          aria-label="Columna"
          value={board.columnFilter ?? ''}
          onChange={(e) => board.setColumnFilter(e.target.value || null)}
          className="rounded-xl border border-line bg-panel px-2.5 py-1.5 text-xs text-ink"
        >
          <option value="">Todas las columnas</option>
          {byName.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      )}
      {board.mode === 'tablero' && isManager && (
        <FloatingButton
          label="Fondo"
          placement="bottom-start"
          panelClassName="w-80 p-3"
          className="flex items-center gap-1.5 rounded-xl border border-line bg-panel px-3 py-1.5 text-xs font-medium text-ink hover:bg-surface"
          button={
            <>
              <Paintbrush aria-hidden className="h-3.5 w-3.5" />
              Fondo
            </>
          }
        >
          {() => (
            <div>
              <h3 className="pb-2 text-sm font-semibold">Fondo del tablero</h3>
              {BOARD_BACKGROUND_GROUPS.map((g) => (
                <div key={g.key} className="pb-2">
                  <p className="pb-1 text-[11px] font-semibold text-muted">{g.label}</p>
                  <div className="grid grid-cols-3 gap-1.5">
                    {BOARD_BACKGROUNDS.filter((b) => b.group === g.key).map((b) => (
                      <button
                        key={b.key}
                        type="button"
                        aria-pressed={b.key === current}
                        onClick={() => board.actions.setBackground(b.key)}
                        className={clsx(
                          'relative flex h-12 items-end rounded-lg border p-1 text-left text-[10px] font-medium',
                          b.dark ? 'text-white' : 'text-slate-700',
                          b.key === current ? 'border-brand ring-2 ring-brand' : 'border-line',
                        )}
                        style={{ background: b.paint }}
                      >
                        {b.label}
                        {b.key === current && (
                          <Check aria-hidden className="absolute right-1 top-1 h-3.5 w-3.5" />
                        )}
                      </button>
                    ))}
                  </div>
                </div>
              ))}
            </div>
          )}
        </FloatingButton>
      )}
    </div>
  );
}
