import * as Menu from '@radix-ui/react-dropdown-menu';
import clsx from 'clsx';
import { Check, ChevronDown } from 'lucide-react';
import type { WorkspaceRoleRecord } from '../core/members/api';
import { RoleIcon } from './RoleIcon';

interface Props {
  current: { id: string | null; name: string | null; color: string | null; icon: string | null };
  roles: WorkspaceRoleRecord[];
  opens: boolean;
  onChoose(roleId: string): void;
}

/** A member's role, and when it may be changed the list of roles that may be handed out. */
export function RolePicker({ current, roles, opens, onChoose }: Props) {
  const face = (
    <>
      <RoleIcon icon={current.icon} color={current.color ?? '#64748B'} className="h-3.5 w-3.5" />
      <span className="max-w-36 truncate">{current.name ?? 'Sin rol'}</span>
      {opens && <ChevronDown aria-hidden className="h-3.5 w-3.5 text-muted" />}
    </>
  );
  const faceClass =
    'inline-flex items-center gap-1.5 rounded-lg border border-line bg-panel px-2.5 py-1.5 text-xs font-medium text-ink';
  if (!opens) {
    return (
      <span data-testid="role-picker" data-locked="true" className={clsx(faceClass, 'opacity-70')}>
        {face}
      </span>
    );
  }
  return (
    <Menu.Root modal={false}>
      <Menu.Trigger data-testid="role-picker" className={clsx(faceClass, 'hover:bg-surface')}>
        {face}
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          align="end"
          sideOffset={6}
          className="z-50 max-h-80 w-72 overflow-auto rounded-xl border border-line bg-panel p-1.5 shadow-xl"
        >
          {roles.map((role) => (
            <Menu.Item
              key={role.id}
              onSelect={() => role.id !== current.id && onChoose(role.id)}
              className="flex cursor-pointer items-start gap-2 rounded-lg px-2.5 py-2 text-sm outline-none data-[highlighted]:bg-surface"
            >
              <RoleIcon icon={role.icon} color={role.color} className="mt-0.5 h-4 w-4 shrink-0" />
              <span className="min-w-0 flex-1">
                <span className="block font-medium text-ink">{role.name}</span>
                {role.description && <span className="block text-xs text-muted">{role.description}</span>}
              </span>
              {role.id === current.id && <Check aria-label="Rol actual" className="h-4 w-4 text-brand" />}
            </Menu.Item>
          ))}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
