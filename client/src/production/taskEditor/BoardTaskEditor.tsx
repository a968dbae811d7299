import { useState, type ReactNode } from 'react';
import { BoardsPage, type BoardViewProps, type ManageLabelsRequest, type OpenTaskRequest } from '../boards';
import { LabelsManager } from './LabelsManager';
import { TaskEditor } from './TaskEditor';

/**
 * What a screen showing a board hands to it so that cards open the editor and the column menu
 * opens the labels manager; render `node` beside the board.
 */
export function useBoardTaskEditor(): Required<Pick<BoardViewProps, 'onOpenTask' | 'onManageLabels'>> & {
  node: ReactNode;
} {
  const [open, setOpen] = useState<OpenTaskRequest | null>(null);
  const [managing, setManaging] = useState<ManageLabelsRequest | null>(null);

  const node = (
    <>
      {open && (
        <TaskEditor
          key={open.task.id}
          task={open.task}
          members={open.members}
          assigneeIds={open.assigneeIds}
          labels={open.labels}
          projects={open.projects}
          reloadLabels={async () => {
            const labels = await open.reloadLabels();
            if (labels) setOpen((o) => (o && o.task.id === open.task.id ? { ...o, labels } : o));
          }}
          onClose={(wrote) => {
            setOpen(null);
            if (wrote) void open.reload();
          }}
          onSaved={() => {
            setOpen(null);
            void open.reload();
          }}
        />
      )}
      {managing && (
        <LabelsManager
          definitions={managing.labels}
          reload={async () => {
            const labels = await managing.reloadLabels();
            if (labels) setManaging((m) => (m ? { ...m, labels } : m));
          }}
          onClose={() => setManaging(null)}
        />
      )}
    </>
  );
  return { onOpenTask: setOpen, onManageLabels: setManaging, node };
}

/** The "/tareas" page: the boards, with cards opening the editor. */
export function TasksPage() {
  const editor = useBoardTaskEditor();
  return (
    <>
      <BoardsPage onOpenTask={editor.onOpenTask} onManageLabels={editor.onManageLabels} />
      {editor.node}
    </>
  );
}
