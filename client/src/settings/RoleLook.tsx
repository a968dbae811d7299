import clsx from 'clsx';
import { EDITOR_ROLE_ICONS, ROLE_COLORS } from '../core/members/api';
import { RoleIcon } from './RoleIcon';

/** A role's icon on a square tinted with its colour. */
export function TintedRoleIcon({ icon, color, size = 'h-9 w-9', iconSize = 'h-4 w-4' }: { icon: string; color: string; size?: string; iconSize?: string }) {
  return (
    <span className={clsx('flex shrink-0 items-center justify-center rounded-xl', size)} style={{ backgroundColor: `${color}1f` }}>
      <RoleIcon icon={icon} color={color} className={iconSize} />
    </span>
  );
}

/** The eight colour swatches and the five offered icons. */
export function LookChoices({
  color,
  icon,
  onColor,
  onIcon,
}: {
  color: string;
  icon: string;
  onColor(color: string): void;
  onIcon(icon: string): void;
}) {
  return (
    <div className="space-y-3">
      <div className="flex flex-wrap gap-2">
        {ROLE_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={`Color ${c}`}
            aria-pressed={c.toLowerCase() === color.toLowerCase()}
            onClick={() => onColor(c)}
            className={clsx(
              'h-7 w-7 rounded-full',
              c.toLowerCase() === color.toLowerCase() && 'ring-2 ring-ink ring-offset-2 ring-offset-panel',
            )}
            style={{ backgroundColor: c }}
          />
        ))}
      </div>
      <div className="flex flex-wrap gap-2">
        {EDITOR_ROLE_ICONS.map((i) => (
          <button
            key={i}
            type="button"
            aria-label={`Icono ${i}`}
            aria-pressed={i === icon}
            onClick={() => onIcon(i)}
            className={clsx(
              'flex h-9 w-9 items-center justify-center rounded-lg border',
              i === icon ? 'border-brand ring-2 ring-brand/30' : 'border-line hover:bg-surface',
            )}
          >
            <RoleIcon icon={i} color={color} />
          </button>
        ))}
      </div>
    </div>
  );
}
