import type { ReactNode } from 'react';
import { BarChart3 } from 'lucide-react';

export interface ChartPanelProps {
  icon: ReactNode;
  title: string;
  subtitle?: string;
  action?: ReactNode;
  children: ReactNode;
}

export function ChartPanel({ icon, title, subtitle, action, children }: ChartPanelProps) {
  return (
    <section className="rounded-2xl border border-line bg-panel p-4">
      <header className="mb-3 flex items-start gap-2">
        <span className="mt-0.5 text-muted [&>svg]:h-4 [&>svg]:w-4">{icon}</span>
        <div className="min-w-0 flex-1">
          <h3 className="text-sm font-semibold text-ink">{title}</h3>
          {subtitle && <p className="text-xs text-muted">{subtitle}</p>}
        </div>
        {action}
      </header>
      {children}
    </section>
  );
}

export function ChartEmpty({ message = 'Sin datos todavía' }: { message?: string }) {
  return (
    <div className="flex h-full min-h-40 flex-col items-center justify-center gap-2 text-muted">
      <BarChart3 className="h-6 w-6 opacity-50" aria-hidden />
      <span className="text-sm">{message}</span>
    </div>
  );
}
