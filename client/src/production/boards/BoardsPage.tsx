import { useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router-dom';
import { useQueryClient } from '@tanstack/react-query';
import { MoreHorizontal, Pencil, Plus, SquareKanban, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import { backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { useBreadcrumbLeaf, usePageHeader } from '../../core/frame/pageHeader';
import { useSession } from '../../core/session/SessionProvider';
import { useToast } from '../../core/toast/ToastProvider';
import {
  useConfirm,
  FloatingButton,
  EmptyState,
  FilterMenu,
  IncrementalList,
  readStoredView,
  storeView,
  ViewSwitch,
  type ViewMode,
} from '../../ui';
import { useActingUser, useIsManager } from '../../core/session/acting';
import { boardBackgroundOf } from '../records';
import { deleteBoard, useBoardsList, type BoardsListData, type ListedBoardRow } from './api';
import { BoardEditor, type EditedBoard } from './BoardEditor';
import { BoardIconView } from './boardIcons';
import { boardTitle, BOARDS_SORT_OPTIONS, sortBoards, type BoardsSort } from './boardsList';
import { BoardView, type BoardViewProps } from './BoardView';

export const VIEW_KEY = 'vemra-view-tasks';
const PAGE = 10;

export type BoardsPageProps = Pick<BoardViewProps, 'onOpenTask' | 'onManageLabels'>;

const primary =
  'inline-flex items-center gap-1.5 rounded-xl bg-brand px-3.5 py-2 text-sm font-medium text-white hover:bg-blue-700';

/** A board may be edited by managers unless it is an inbox; deleted unless it is also a project's own. */
const editable = (b: ListedBoardRow) => b.kind !== 'inbox';
const deletable = (b: ListedBoardRow) => b.kind !== 'inbox' && !b.is_project_board;

export function BoardsPage({ onOpenTask, onManageLabels }: BoardsPageProps = {}) {
  const { activeCompanyId } = useSession();
  const { userId } = useActingUser();
  const isManager = useIsManager();
  const { data, isPending } = useBoardsList();
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const { dialog, ask } = useConfirm();
  const [view, setView] = useState<ViewMode>(() => readStoredView(VIEW_KEY));
  const [sort, setSort] = useState<BoardsSort>('antiguedad_desc');
  const [openId, setOpenId] = useState<string | null>(null);
  const [editor, setEditor] = useState<EditedBoard | 'new' | null>(null);

  // Any change of location closes the open board and shows the list again.
  const location = useLocation();
  const firstLocation = useRef(location.key);
  useEffect(() => {
    if (location.key !== firstLocation.current) setOpenId(null);
    firstLocation.current = location.key;
  }, [location.key]);

  const refresh = () =>
    queryClient.invalidateQueries({ queryKey: cacheKeys.tareas(activeCompanyId ?? undefined) });

  const ownerNames = data?.ownerNames ?? {};
  const open = data?.rows.find((b) => b.id === openId) ?? null;
  const openTitle = open ? boardTitle(open, userId, ownerNames) : null;

  const actions = useMemo(() => {
    if (open)
      return isManager && editable(open) ? (
        <button type="button" className={primary} onClick={() => setEditor(open)}>
          <Pencil aria-hidden className="h-4 w-4" />
          Editar
        </button>
      ) : undefined;
    return isManager ? (
      <button type="button" className={primary} onClick={() => setEditor('new')}>
        <Plus aria-hidden className="h-4 w-4" />
        Nuevo tablero
      </button>
    ) : undefined;
  }, [open, isManager]);

  usePageHeader(
    openTitle
      ? { title: openTitle, actions }
      : { title: 'Tareas', subtitle: 'Tableros Kanban en tiempo real', actions },
  );
  useBreadcrumbLeaf(openTitle);

  const remove = async (board: ListedBoardRow) => {
    const name = boardTitle(board, userId, ownerNames);
    if (!(await ask(`¿Eliminar el tablero "${name}"? Se eliminarán sus columnas y tareas.`))) return;
    const error = await deleteBoard(backend(), board.id);
    if (error) {
      console.error('Error al eliminar el tablero:', error.message);
      toast(`No se pudo eliminar el tablero: ${error.message}`, 'error');
      return;
    }
    if (openId === board.id) setOpenId(null);
    await refresh();
  };

  const editorNode = activeCompanyId && userId && (
    <BoardEditor
      board={editor}
      companyId={activeCompanyId}
      onClose={() => setEditor(null)}
      onSaved={(created) => {
        setEditor(null);
        void refresh();
        if (created) setOpenId(created);
      }}
    />
  );

  if (openId && activeCompanyId && userId) {
    return (
      <>
        <BoardView
          boardId={openId}
          companyId={activeCompanyId}
          userId={userId}
          isManager={isManager}
          onOpenTask={onOpenTask}
          onManageLabels={onManageLabels}
        />
        {editorNode}
      </>
    );
  }

  const rows = data
    ? sortBoards(
        data.rows.map((b) => ({ ...b, openTasks: data.counts[b.id] ?? 0 })),
        sort,
      )
    : [];

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <FilterMenu
          label="Ordenar"
          value={sort}
          options={BOARDS_SORT_OPTIONS}
          onChange={(v) => setSort(v as BoardsSort)}
        />
        <ViewSwitch
          value={view}
          onChange={(v) => {
            setView(v);
            storeView(VIEW_KEY, v);
          }}
        />
      </div>

      {isPending || !data ? (
        <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-3" aria-busy>
          {[0, 1, 2, 3].map((i) => (
            <div key={i} className="h-40 animate-pulse rounded-2xl bg-skeleton" />
          ))}
        </div>
      ) : rows.length === 0 ? (
        <EmptyState
          icon={<SquareKanban />}
          title="No hay tableros todavía"
          description="Crea un tablero Kanban para organizar el trabajo de tu equipo en columnas."
          action={
            isManager && (
              <button type="button" className={primary} onClick={() => setEditor('new')}>
                <Plus aria-hidden className="h-4 w-4" />
                Nuevo tablero
              </button>
            )
          }
        />
      ) : (
        <IncrementalList
          items={rows}
          pageSize={PAGE}
          render={(visible) =>
            view === 'cards' ? (
              <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-3">
                {visible.map((b) => (
                  <BoardCard
                    key={b.id}
                    board={b}
                    data={data}
                    title={boardTitle(b, userId, ownerNames)}
                    isManager={isManager}
                    onOpen={() => setOpenId(b.id)}
                    onEdit={() => setEditor(b)}
                    onDelete={() => void remove(b)}
                  />
                ))}
              </div>
            ) : (
              <BoardsTable
                rows={visible}
                data={data}
                titleOf={(b) => boardTitle(b, userId, ownerNames)}
                isManager={isManager}
                onOpen={(b) => setOpenId(b.id)}
                onEdit={(b) => setEditor(b)}
                onDelete={(b) => void remove(b)}
              />
            )
          }
        />
      )}
      {editorNode}
      {dialog}
    </div>
  );
}

const pendingText = (n: number) =>
  n === 0 ? 'Sin pendientes' : `${n} ${n === 1 ? 'pendiente' : 'pendientes'}`;

function BoardCard({
  board,
  data,
  title,
  isManager,
  onOpen,
  onEdit,
  onDelete,
}: {
  board: ListedBoardRow;
  data: BoardsListData;
  title: string;
  isManager: boolean;
  onOpen(): void;
  onEdit(): void;
  onDelete(): void;
}) {
  const bg = boardBackgroundOf(board.bg);
  const info = data.info[board.id];
  const open = data.counts[board.id] ?? 0;
  const context = [info?.projectName, info?.clientName].filter(Boolean).join(' · ');
  return (
    <div
      role="link"
      aria-label={title}
      tabIndex={0}
      data-testid="board-card-item"
      onClick={onOpen}
      onKeyDown={(e) => e.key === 'Enter' && onOpen()}
      className={clsx(
        'flex min-h-40 cursor-pointer flex-col rounded-2xl border border-line p-4 shadow-sm transition hover:-translate-y-0.5 hover:shadow-md',
        bg.dark ? 'text-white' : 'text-slate-800',
      )}
      style={{ background: bg.paint }}
    >
      <div className="flex items-start gap-2">
        <span
          className={clsx(
            'flex h-9 w-9 items-center justify-center rounded-xl',
            bg.dark ? 'bg-white/15' : 'bg-white/70',
          )}
        >
          <BoardIconView kind={board.kind} icon={board.icon} color={bg.dark ? undefined : board.color} />
        </span>
        <span className="flex-1" />
        {isManager && editable(board) && (
          <FloatingButton
            label="Opciones del tablero"
            panelClassName="w-40"
            className={clsx('rounded-lg p-1', bg.dark ? 'hover:bg-white/15' : 'hover:bg-black/5')}
            button={<MoreHorizontal aria-hidden className="h-4 w-4" />}
          >
            {(close) => (
              <div role="menu">
                <button
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    close();
                    onEdit();
                  }}
                  className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm hover:bg-surface"
                >
                  <Pencil aria-hidden className="h-3.5 w-3.5" />
                  Editar
                </button>
                {deletable(board) && (
                  <button
                    type="button"
                    role="menuitem"
                    onClick={() => {
                      close();
                      onDelete();
                    }}
                    className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm text-danger hover:bg-surface"
                  >
                    <Trash2 aria-hidden className="h-3.5 w-3.5" />
                    Eliminar
                  </button>
                )}
              </div>
            )}
          </FloatingButton>
        )}
      </div>
      <h3 className="mt-3 truncate text-base font-semibold">{title}</h3>
      {board.kind !== 'inbox' && context && <p className="truncate text-xs opacity-80">{context}</p>}
      {board.kind !== 'inbox' && board.description && (
        <p className="mt-1 line-clamp-2 text-sm opacity-80">{board.description}</p>
      )}
      <span className="flex-1" />
      <div className="mt-3 flex items-center justify-between text-xs font-medium opacity-90">
        <span>{pendingText(open)}</span>
        {info && info.total > 0 && (
          <span>
            {info.done}/{info.total} completadas
          </span>
        )}
      </div>
    </div>
  );
}

function BoardsTable({
  rows,
  data,
  titleOf,
  isManager,
  onOpen,
  onEdit,
  onDelete,
}: {
  rows: ListedBoardRow[];
  data: BoardsListData;
  titleOf(b: ListedBoardRow): string;
  isManager: boolean;
  onOpen(b: ListedBoardRow): void;
  onEdit(b: ListedBoardRow): void;
  onDelete(b: ListedBoardRow): void;
}) {
  const th = 'px-4 py-2.5 text-left text-xs font-semibold text-muted';
  return (
    <div className="overflow-x-auto rounded-2xl border border-line bg-panel">
      <table className="w-full text-sm">
        <thead className="border-b border-line">
          <tr>
            <th className={th}>Tablero</th>
            <th className={th}>Proyecto / Cliente</th>
            <th className={th}>Descripción</th>
            <th className={th}>Tareas pendientes</th>
            <th className={th}>Progreso</th>
            {isManager && <th className={th} aria-label="Acciones" />}
          </tr>
        </thead>
        <tbody>
          {rows.map((b) => {
            const info = data.info[b.id];
            const context = [info?.projectName, info?.clientName].filter(Boolean).join(' · ');
            return (
              <tr
                key={b.id}
                onClick={() => onOpen(b)}
                className="cursor-pointer border-b border-line last:border-0 hover:bg-surface"
              >
                <td className="px-4 py-2.5">
                  <span className="flex items-center gap-2 font-medium text-ink">
                    <BoardIconView kind={b.kind} icon={b.icon} color={b.color} className="h-4 w-4" />
                    {titleOf(b)}
                  </span>
                </td>
                <td className="px-4 py-2.5 text-muted">{context || '—'}</td>
                <td className="max-w-xs truncate px-4 py-2.5 text-muted">{b.description || '—'}</td>
                <td className="px-4 py-2.5 text-ink">{data.counts[b.id] ?? 0}</td>
                <td className="px-4 py-2.5 text-muted">
                  {info && info.total > 0 ? `${info.done}/${info.total} completadas` : '—'}
                </td>
                {isManager && (
                  <td className="px-4 py-2.5" onClick={(e) => e.stopPropagation()}>
                    {editable(b) && (
                      <span className="flex justify-end gap-1">
                        <button
                          type="button"
                          aria-label="Editar"
                          title="Editar"
                          onClick={() => onEdit(b)}
                          className="rounded-lg p-1.5 text-muted hover:bg-panel hover:text-ink"
                        >
                          <Pencil aria-hidden className="h-3.5 w-3.5" />
                        </button>
                        {deletable(b) && (
                          <button
                            type="button"
                            aria-label="Eliminar"
                            title="Eliminar"
                            onClick={() => onDelete(b)}
                            className="rounded-lg p-1.5 text-muted hover:bg-panel hover:text-red-600"
                          >
                            <Trash2 aria-hidden className="h-3.5 w-3.5" />
                          </button>
                        )}
                      </span>
                    )}
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
