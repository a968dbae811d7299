import { Construction } from 'lucide-react';
import { EmptyState } from '../ui/EmptyState';
import { usePageHeader } from '../core/frame/pageHeader';

export function BudgetPage() {
  usePageHeader({ title: 'Presupuesto', subtitle: 'Propuestas y estado de cuenta' });
  return (
    <section className="flex flex-col gap-4">
      <header>
        <h2 className="text-lg font-semibold text-ink">Presupuesto</h2>
        <p className="mt-1 text-sm text-muted">
          Propuestas que definen alcance y presupuesto, con pagos y estado de cuenta del cliente.
        </p>
      </header>
      <div className="rounded-2xl border border-line bg-panel">
        <EmptyState
          icon={<Construction aria-hidden />}
          title="Módulo en construcción"
          description="Estamos diseñando esta sección. Estará disponible en una próxima versión."
        />
      </div>
    </section>
  );
}
