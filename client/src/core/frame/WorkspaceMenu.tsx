import { useNavigate } from 'react-router-dom';
import * as Menu from '@radix-ui/react-dropdown-menu';
import clsx from 'clsx';
import {
  Building2,
  Check,
  ChevronDown,
  Cloud,
  CloudOff,
  Monitor,
  Moon,
  Settings,
  Sun,
  UserPlus,
} from 'lucide-react';
import { usePermissions } from '../permissions/PermissionsProvider';
import { useSession } from '../session/SessionProvider';
import type { ThemeMode } from '../theme/theme';
import { roleLabel } from './navigation';
import { useFrame } from './pageHeader';

const ADMIN_CAPABILITIES = ['company.profile.edit', 'members.view', 'roles.manage', 'company.storage.view'];

const APPEARANCE: { mode: ThemeMode; label: string; icon: typeof Sun }[] = [
  { mode: 'system', label: 'El de mi sistema', icon: Monitor },
  { mode: 'light', label: 'Claro', icon: Sun },
  { mode: 'dark', label: 'Oscuro', icon: Moon },
];

function WorkspaceMark({
  logo,
  name,
  size,
}: {
  logo: string | null | undefined;
  name: string;
  size: number;
}) {
  if (logo) {
    return (
      <img
        src={logo}
        alt=""
        className="shrink-0 rounded-lg object-cover"
        style={{ width: size, height: size }}
      />
    );
  }
  return (
    <span
      className="flex shrink-0 items-center justify-center rounded-lg bg-brand/15 font-semibold text-brand"
      style={{ width: size, height: size, fontSize: Math.round(size * 0.45) }}
    >
      {name.charAt(0).toUpperCase()}
    </span>
  );
}

const itemClass =
  'flex cursor-pointer items-center gap-2.5 rounded-lg px-2.5 py-2 text-sm text-ink outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800';

export function WorkspaceMenu({ online }: { online: boolean }) {
  const { memberships, activeCompanyId, setActiveCompany, impersonatedUserId, role } = useSession();
  const permissions = usePermissions();
  const { openInviteDialog, themeMode, setThemeMode } = useFrame();
  const navigate = useNavigate();
  const active = memberships.find((m) => m.company_id === activeCompanyId);
  const name = active?.companies?.name || permissions.companyName || 'Vemra';
  const logo = active?.companies?.logo_url ?? permissions.companyLogo;
  const roleName = permissions.roleName || roleLabel(role);
  const canAdminister = ADMIN_CAPABILITIES.some((c) => permissions.can(c));
  const switcher = memberships.length > 1 && !impersonatedUserId;

  return (
    <Menu.Root modal={false}>
      <Menu.Trigger
        data-testid="workspace-menu"
        className="flex min-w-0 items-center gap-2.5 rounded-xl border border-transparent px-2 py-1.5 hover:border-line hover:bg-surface"
      >
        <WorkspaceMark logo={logo} name={name} size={30} />
        <span className="min-w-0 text-left">
          <span
            data-testid="workspace-name"
            className="block max-w-48 truncate text-sm font-semibold text-ink"
          >
            {name}
          </span>
          <span
            data-testid="connection"
            className={clsx('flex items-center gap-1 text-[11px]', online ? 'text-muted' : 'text-warning')}
          >
            {online ? (
              <Cloud aria-hidden className="h-3 w-3" />
            ) : (
              <CloudOff aria-hidden className="h-3 w-3" />
            )}
            {online ? 'Sincronizado en nube' : 'Sin conexión — sin sincronización'}
          </span>
        </span>
        <ChevronDown aria-hidden className="h-4 w-4 shrink-0 text-muted" />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          align="end"
          sideOffset={8}
          className="z-50 w-72 rounded-2xl border border-line bg-panel p-1.5 shadow-xl"
        >
          <div className="flex items-center gap-3 px-2.5 py-2.5">
            <WorkspaceMark logo={logo} name={name} size={38} />
            <div className="min-w-0">
              <p className="truncate text-sm font-semibold text-ink">{name}</p>
              <p className="truncate text-xs text-muted">{roleName}</p>
            </div>
          </div>
          <Menu.Separator className="my-1 h-px bg-line" />
          {permissions.can('members.invite') && (
            <Menu.Item onSelect={openInviteDialog} className={itemClass}>
              <UserPlus aria-hidden className="h-4 w-4 text-muted" />
              Invitar al equipo
            </Menu.Item>
          )}
          {canAdminister && (
            <Menu.Item onSelect={() => navigate('/configuracion/espacio')} className={itemClass}>
              <Building2 aria-hidden className="h-4 w-4 text-muted" />
              Administrador de espacio
            </Menu.Item>
          )}
          <Menu.Item onSelect={() => navigate('/configuracion')} className={itemClass}>
            <Settings aria-hidden className="h-4 w-4 text-muted" />
            Ir a configuración
          </Menu.Item>
          {switcher && (
            <>
              <Menu.Separator className="my-1 h-px bg-line" />
              <Menu.Label className="px-2.5 pb-1 pt-1.5 text-[11px] font-semibold uppercase tracking-wider text-muted">
                Tus espacios
              </Menu.Label>
              {memberships.map((m) => {
                const label = m.companies?.name || 'Empresa';
                const current = m.company_id === activeCompanyId;
                return (
                  <Menu.Item
                    key={m.company_id}
                    onSelect={() => !current && setActiveCompany(m.company_id)}
                    className={itemClass}
                  >
                    <WorkspaceMark logo={m.companies?.logo_url} name={label} size={26} />
                    <span className="min-w-0 flex-1">
                      <span className="block truncate">{label}</span>
                      <span className="block truncate text-xs text-muted">{roleLabel(m.role)}</span>
                    </span>
                    {current && <Check aria-label="Activo" className="h-4 w-4 text-brand" />}
                  </Menu.Item>
                );
              })}
            </>
          )}
          <Menu.Separator className="my-1 h-px bg-line" />
          <div className="px-2.5 py-2">
            <p className="mb-1.5 text-[11px] font-semibold uppercase tracking-wider text-muted">Apariencia</p>
            <div
              role="group"
              aria-label="Apariencia"
              className="grid grid-cols-3 gap-1 rounded-xl bg-surface p-1"
            >
              {APPEARANCE.map(({ mode, label, icon: Icon }) => (
                <button
                  key={mode}
                  type="button"
                  title={label}
                  aria-label={label}
                  aria-pressed={themeMode === mode}
                  onClick={() => setThemeMode(mode)}
                  className={clsx(
                    'flex items-center justify-center rounded-lg py-1.5',
                    themeMode === mode ? 'bg-panel text-brand shadow-sm' : 'text-muted hover:text-ink',
                  )}
                >
                  <Icon aria-hidden className="h-4 w-4" />
                </button>
              ))}
            </div>
          </div>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
