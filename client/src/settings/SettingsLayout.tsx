import { useMemo, useRef, useState } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router-dom';
import clsx from 'clsx';
import {
  Building2,
  ChevronDown,
  ChevronRight,
  HardDrive,
  Palette,
  ShieldCheck,
  UserRound,
  Users,
  KeyRound,
  type LucideIcon,
} from 'lucide-react';
import { usePageHeader } from '../core/frame/pageHeader';
import { usePermissions } from '../core/permissions/PermissionsProvider';
import {
  chooseItem,
  currentItem,
  DEFAULT_SUBTITLE,
  groupOf,
  openWithCurrent,
  visibleGroups,
  type SettingsItem,
} from './navigation';
import { holdTracking, scrollToSection, SectionContext } from './sectionContext';
import { SCROLL_SETTLE_MS } from './sections';

const ICONS: Record<string, LucideIcon> = {
  perfil: UserRound,
  seguridad: KeyRound,
  apariencia: Palette,
  espacio: Building2,
  equipo: Users,
  almacenamiento: HardDrive,
  roles: ShieldCheck,
};

/** Every settings page: its own navigation column on the left, the page on the right. */
export function SettingsLayout() {
  const { can } = usePermissions();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const [activeSection, setActiveSection] = useState<string | null>(null);
  const holdUntil = useRef(0);
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const groups = visibleGroups(can);
  const current = currentItem(groups, pathname, activeSection);
  const currentGroup = groupOf(groups, current);

  // A new current item opens its group again (checked while drawing, so nothing flickers closed).
  const [seenCurrent, setSeenCurrent] = useState<string | null>(null);
  if ((current?.id ?? null) !== seenCurrent) {
    setSeenCurrent(current?.id ?? null);
    setOpen((o) => openWithCurrent(o, currentGroup));
  }

  usePageHeader({ title: 'Configuración', subtitle: current?.subtitle ?? DEFAULT_SUBTITLE });

  const choose = (item: SettingsItem) => {
    const choice = chooseItem(item, pathname);
    if (choice.kind === 'navigate') {
      navigate(choice.to);
      return;
    }
    holdTracking(holdUntil, SCROLL_SETTLE_MS);
    scrollToSection(choice.section);
    setActiveSection(choice.section);
    // Only the address changes: the router's own state is kept and nothing is drawn again.
    window.history.replaceState(window.history.state, '', `#${choice.section}`);
  };

  const sectionState = useMemo(() => ({ activeSection, setActiveSection, holdUntil }), [activeSection]);

  return (
    <div className="flex gap-8 pb-10">
      <nav aria-label="Configuración" className="sticky top-0 w-56 shrink-0 self-start pt-1">
        {groups.map((group) => {
          const isOpen = open[group.id] !== false;
          const Arrow = isOpen ? ChevronDown : ChevronRight;
          return (
            <div key={group.id} className="mb-4">
              <button
                type="button"
                aria-expanded={isOpen}
                onClick={() => setOpen((o) => ({ ...o, [group.id]: !isOpen }))}
                className="flex w-full items-center gap-1 px-2 py-1 text-xs font-semibold uppercase tracking-wide text-muted hover:text-ink"
              >
                <Arrow aria-hidden className="h-3.5 w-3.5" />
                {group.title}
              </button>
              {isOpen && (
                <ul className="mt-1 space-y-0.5">
                  {group.items.map((item) => {
                    const Icon = ICONS[item.id];
                    const isCurrent = item.id === current?.id;
                    return (
                      <li key={item.id}>
                        <button
                          type="button"
                          aria-current={isCurrent ? 'page' : undefined}
                          onClick={() => choose(item)}
                          className={clsx(
                            'flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm',
                            isCurrent
                              ? 'bg-brand/10 font-medium text-brand'
                              : 'text-ink hover:bg-surface',
                          )}
                        >
                          <Icon aria-hidden className="h-4 w-4 shrink-0" />
                          {item.label}
                        </button>
                      </li>
                    );
                  })}
                </ul>
              )}
            </div>
          );
        })}
      </nav>
      <div className="min-w-0 flex-1">
        <SectionContext.Provider value={sectionState}>
          <Outlet />
        </SectionContext.Provider>
      </div>
    </div>
  );
}
