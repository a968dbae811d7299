import { useEffect, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { useCompanyMembers, type MemberProfile } from '../../core/members/api';
import { useSession } from '../../core/session/SessionProvider';
import { loadProjects } from '../boards';
import { loadLabelDefinitions, loadTaskForEditor, type FullTask, type LabelDefinitionRow } from './api';
import { TaskEditor, type EditorProject } from './TaskEditor';

export interface TaskEditorByIdProps {
  taskId: string;
  onClose: () => void;
  /** The screen's members and projects, when it has them; read here otherwise. */
  members?: MemberProfile[];
  projects?: EditorProject[];
}

/** Opens the editor for a task known by id: the task, its assignees and the labels, read together. */
export function TaskEditorById({ taskId, onClose, members, projects }: TaskEditorByIdProps) {
  const { activeCompanyId } = useSession();
  const queryClient = useQueryClient();
  const [loaded, setLoaded] = useState<{ task: FullTask; assigneeIds: string[] } | null>(null);
  const [labels, setLabels] = useState<LabelDefinitionRow[]>([]);
  const [readProjects, setReadProjects] = useState<EditorProject[] | null>(null);
  const readMembers = useCompanyMembers(members ? null : activeCompanyId);

  const reloadLabels = () =>
    activeCompanyId ? loadLabelDefinitions(backend(), activeCompanyId).then(setLabels) : Promise.resolve();

  useEffect(() => {
    if (!activeCompanyId) return;
    let live = true;
    Promise.all([
      loadTaskForEditor(backend(), taskId),
      loadLabelDefinitions(backend(), activeCompanyId),
      projects ? Promise.resolve(projects) : loadProjects(backend(), activeCompanyId),
    ]).then(
      ([task, defs, projectList]) => {
        if (!live) return;
        if (!task) return onClose();
        setLoaded(task);
        setLabels(defs);
        setReadProjects(projectList);
      },
      (e: unknown) => console.error('Error al abrir la tarea:', e),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [taskId, activeCompanyId]);

  const memberList = members ?? readMembers.data;
  if (!loaded || !readProjects || !memberList) return null;
  const refresh = () => queryClient.invalidateQueries({ queryKey: cacheKeys.dashboard(activeCompanyId ?? undefined) });
  return (
    <TaskEditor
      task={loaded.task}
      assigneeIds={loaded.assigneeIds}
      members={memberList}
      projects={readProjects}
      labels={labels}
      reloadLabels={reloadLabels}
      onClose={(wrote) => {
        if (wrote) void refresh();
        onClose();
      }}
      onSaved={() => {
        void refresh();
        onClose();
      }}
    />
  );
}
