import { useNavigate } from 'react-router-dom';
import { BarChart3, FileText, SquareKanban, StickyNote, type LucideIcon } from 'lucide-react';
import { readableOn } from '../../ui';
import { PROJECT_MODULES, moduleEnabled, projectStatusOf, projectTypeOf, type ProjectRow } from '../records';

export function TypeChip({ type }: { type: string }) {
  const t = projectTypeOf(type);
  return (
    <span
      className="inline-flex items-center rounded-full px-2 py-0.5 text-[11px] font-medium"
      style={{ backgroundColor: t.bg, color: readableOn(t.color, t.bg) }}
    >
      {t.label}
    </span>
  );
}

export function StatusBadge({ status }: { status: string }) {
  const s = projectStatusOf(status);
  return (
    <span
      className="inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-[11px] font-medium"
      style={{ backgroundColor: s.bg, color: readableOn(s.text, s.bg) }}
    >
      <span className="h-1.5 w-1.5 rounded-full" style={{ backgroundColor: s.dot }} />
      {s.label}
    </span>
  );
}

/** The project's initial on its type's colours. */
export function InitialBadge({
  name,
  type,
  size = 'md',
}: {
  name: string;
  type: string;
  size?: 'sm' | 'md';
}) {
  const t = projectTypeOf(type);
  return (
    <span
      aria-hidden
      className={
        size === 'sm'
          ? 'flex h-7 w-7 shrink-0 items-center justify-center rounded-lg text-xs font-semibold'
          : 'flex h-10 w-10 shrink-0 items-center justify-center rounded-xl text-base font-semibold'
      }
      style={{ backgroundColor: t.bg, color: readableOn(t.color, t.bg) }}
    >
      {name.trim().charAt(0).toUpperCase()}
    </span>
  );
}

const MODULE_ICONS: Record<string, LucideIcon> = {
  tablero: SquareKanban,
  brief: FileText,
  reportes: BarChart3,
  muro: StickyNote,
};

/** One button per enabled module, opening the project on that module's tab. */
export function ModuleButtons({ project }: { project: Pick<ProjectRow, 'id' | 'type' | 'modules_enabled'> }) {
  const navigate = useNavigate();
  return (
    <div className="flex items-center gap-1">
      {PROJECT_MODULES.filter((m) => moduleEnabled(project, m.key)).map((m) => {
        const Icon = MODULE_ICONS[m.key];
        return (
          <button
            key={m.key}
            type="button"
            title={m.label}
            aria-label={m.label}
            onClick={(e) => {
              e.stopPropagation();
              navigate(`/proyectos/${project.id}?tab=${m.key}`);
            }}
            className="rounded-lg border border-line p-1.5 text-muted hover:border-brand hover:text-brand"
          >
            <Icon aria-hidden className="h-3.5 w-3.5" />
          </button>
        );
      })}
    </div>
  );
}

export function ProgressBar({ percent, className }: { percent: number; className?: string }) {
  return (
    <div className={`h-1.5 overflow-hidden rounded-full bg-skeleton ${className ?? ''}`}>
      <div
        className={percent >= 100 ? 'h-full rounded-full bg-success' : 'h-full rounded-full bg-brand'}
        style={{ width: `${Math.min(100, Math.max(0, percent))}%` }}
      />
    </div>
  );
}
