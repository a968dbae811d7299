import type { ReactNode } from 'react';
import clsx from 'clsx';

export interface EmptyStateProps {
  icon: ReactNode;
  title: string;
  description?: ReactNode;
  action?: ReactNode;
  compact?: boolean;
}

export function EmptyState({ icon, title, description, action, compact }: EmptyStateProps) {
  return (
    <div
      className={clsx(
        'flex flex-col items-center justify-center text-center',
        compact ? 'gap-1.5 py-6' : 'gap-3 py-14',
      )}
    >
      <div
        className={clsx(
          'flex items-center justify-center rounded-2xl bg-slate-100 text-slate-400 dark:bg-slate-800 dark:text-slate-500',
          compact ? 'h-9 w-9 [&>svg]:h-4 [&>svg]:w-4' : 'h-14 w-14 [&>svg]:h-7 [&>svg]:w-7',
        )}
      >
        {icon}
      </div>
      <h3 className={clsx('font-semibold text-ink', compact ? 'text-sm' : 'text-base')}>{title}</h3>
      {description && <div className="max-w-sm text-sm text-muted">{description}</div>}
      {action && <div className={compact ? 'mt-1' : 'mt-2'}>{action}</div>}
    </div>
  );
}
