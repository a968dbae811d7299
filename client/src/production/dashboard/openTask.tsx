// Opens one task of the dashboard by id. Stands in for the task editor until it is available here:
// it names the task and leads to its board.
import { Link } from 'react-router-dom';
import { Dialog, buttonClass } from '../../ui';
import type { MemberProfile } from '../../core/members/api';
import { useDashboard } from './api';

export interface OpenTaskProps {
  taskId: string;
  onClose: () => void;
  members?: MemberProfile[];
  projects?: { id: string; name: string; clientId: string | null; clientName: string | null }[];
}

export function OpenTask({ taskId, onClose }: OpenTaskProps) {
  const task = useDashboard().data?.tasks.find((t) => t.id === taskId);
  return (
    <Dialog open onClose={onClose} title={task?.title ?? 'Tarea'}>
      <Link to="/tareas" className={buttonClass.secondary} onClick={onClose}>
        Abrir en tablero
      </Link>
    </Dialog>
  );
}
