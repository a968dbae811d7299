import clsx from 'clsx';
import {
  Briefcase,
  Building2,
  CheckSquare,
  Files,
  FileText,
  FolderKanban,
  Globe,
  Home,
  LayoutDashboard,
  PieChart,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import type { PermissionGroup } from '../core/permissions/catalogue';
import type { PermissionMap } from '../core/permissions/rules';
import { allOn, capabilityOn, onCount, scopeValue, toggleCapability, toggleGroup } from './roleRules';

export const GROUP_ICONS: Record<string, LucideIcon> = {
  dashboard: Home,
  projects: FolderKanban,
  budget: Wallet,
  tasks: CheckSquare,
  clients: Briefcase,
  portal: Globe,
  reports: PieChart,
  wall: LayoutDashboard,
  brief: FileText,
  files: Files,
  members: Users,
  company: Building2,
};

export function GroupIcon({ group, className }: { group: PermissionGroup; className?: string }) {
  const Icon = GROUP_ICONS[group.key] ?? CheckSquare;
  return <Icon aria-hidden className={className ?? 'h-4 w-4'} />;
}

/** "on/total" of a group, in the brand colour once something is on. */
export function GroupCount({ group, map, owner }: { group: PermissionGroup; map: PermissionMap; owner?: boolean }) {
  const on = onCount(map, [group], owner);
  return (
    <span className={clsx('rounded-full px-2 py-0.5 text-xs font-medium', on > 0 ? 'bg-brand/10 text-brand' : 'bg-surface text-muted')}>
      {on}/{group.capabilities.length}
    </span>
  );
}

/**
 * One catalogue group: its scopes and its capability rows. Read-only cards show the values and
 * do nothing; a capability the editor may not grant cannot be switched on.
 */
export function PermissionGroupBody({
  group,
  map,
  owner = false,
  editable,
  mayGrant,
  onChange,
}: {
  group: PermissionGroup;
  map: PermissionMap;
  owner?: boolean;
  editable: boolean;
  mayGrant(key: string): boolean;
  onChange(next: PermissionMap): void;
}) {
  return (
    <div className="divide-y divide-line">
      {group.scopes.map((scope) => {
        const value = scopeValue(map, scope.key, owner);
        return (
          <div key={scope.key} className="flex flex-wrap items-center gap-3 px-5 py-3">
            <div className="min-w-48 flex-1">
              <p className="text-sm font-medium text-ink">{scope.label}</p>
              <p className="text-xs text-muted">{scope.description}</p>
            </div>
            <div role="group" aria-label={scope.label} className="inline-flex rounded-lg border border-line p-0.5">
              {scope.options.map((o) => (
                <button
                  key={o.value}
                  type="button"
                  aria-pressed={value === o.value}
                  disabled={!editable}
                  onClick={() => onChange({ ...map, [scope.key]: o.value })}
                  className={clsx(
                    'rounded-md px-2.5 py-1 text-xs font-medium disabled:cursor-default',
                    value === o.value ? 'bg-brand text-white' : 'text-muted hover:text-ink',
                  )}
                >
                  {o.label}
                </button>
              ))}
            </div>
          </div>
        );
      })}
      {group.capabilities.map((cap) => {
        const on = capabilityOn(map, cap.key, owner);
        const blocked = !editable || (!on && !mayGrant(cap.key));
        const toggle = () => !blocked && onChange(toggleCapability(map, cap.key));
        return (
          <div
            key={cap.key}
            data-testid="capability-row"
            onClick={toggle}
            className={clsx('flex items-center gap-3 px-5 py-3', !blocked && 'cursor-pointer hover:bg-surface')}
          >
            <div className="min-w-0 flex-1">
              <p className="text-sm font-medium text-ink">{cap.label}</p>
              <p className="text-xs text-muted">{cap.description}</p>
            </div>
            <button
              type="button"
              role="switch"
              aria-checked={on}
              aria-label={cap.label}
              disabled={blocked}
              onClick={(e) => {
                e.stopPropagation();
                toggle();
              }}
              className={clsx(
                'relative inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors disabled:cursor-default',
                on ? 'bg-brand' : 'bg-slate-300 dark:bg-slate-600',
                blocked && editable && 'opacity-50',
              )}
            >
              <span
                aria-hidden
                className={clsx('inline-block h-4 w-4 rounded-full bg-white shadow transition-transform', on ? 'translate-x-4' : 'translate-x-0.5')}
              />
            </button>
          </div>
        );
      })}
    </div>
  );
}

/** "Marcar todo" or "Quitar todo" for a group. */
export function GroupToggle({
  group,
  map,
  mayGrant,
  onChange,
}: {
  group: PermissionGroup;
  map: PermissionMap;
  mayGrant(key: string): boolean;
  onChange(next: PermissionMap): void;
}) {
  return (
    <button
      type="button"
      onClick={() => onChange(toggleGroup(group, map, mayGrant))}
      className="rounded-lg px-2 py-1 text-xs font-medium text-brand hover:bg-brand/10"
    >
      {allOn(group, map) ? 'Quitar todo' : 'Marcar todo'}
    </button>
  );
}
