import { useNavigate } from 'react-router-dom';
import { Mail, Pencil, Phone, Trash2 } from 'lucide-react';
import { moneyShort, type ClientFigures, type ClientRow } from './records';

export interface ClientItemProps {
  client: ClientRow;
  figures: ClientFigures;
  isManager: boolean;
  canSeeBudget: boolean;
  onEdit: () => void;
  onDelete: () => void;
}

export function ClientInitial({ name, size = 'h-10 w-10' }: { name: string; size?: string }) {
  return (
    <span
      aria-hidden
      className={`flex ${size} shrink-0 items-center justify-center rounded-full bg-brand/10 text-sm font-semibold text-brand`}
    >
      {name.trim().charAt(0).toUpperCase()}
    </span>
  );
}

export function ManagerButtons({ name, onEdit, onDelete, className }: { name: string; onEdit: () => void; onDelete: () => void; className: string }) {
  return (
    <div className={className} onClick={(e) => e.stopPropagation()}>
      <button
        type="button"
        aria-label={`Editar ${name}`}
        title="Editar cliente"
        onClick={onEdit}
        className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
      >
        <Pencil aria-hidden className="h-3.5 w-3.5" />
      </button>
      <button
        type="button"
        aria-label={`Eliminar ${name}`}
        title="Eliminar cliente"
        onClick={onDelete}
        className="rounded-lg p-1.5 text-muted hover:bg-red-50 hover:text-red-600"
      >
        <Trash2 aria-hidden className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}

export function ClientCard({ client, figures, isManager, canSeeBudget, onEdit, onDelete }: ClientItemProps) {
  const navigate = useNavigate();
  const open = () => navigate(`/clientes/${client.id}`);
  return (
    <article
      data-testid="client-card"
      role="link"
      tabIndex={0}
      aria-label={client.name}
      onClick={open}
      onKeyDown={(e) => e.key === 'Enter' && e.target === e.currentTarget && open()}
      className="group flex cursor-pointer flex-col gap-3 rounded-2xl border border-line bg-panel p-4 transition hover:border-brand/40 hover:shadow-md"
    >
      <div className="flex items-start gap-3">
        <ClientInitial name={client.name} />
        <div className="min-w-0 flex-1">
          <h3 className="truncate text-sm font-semibold text-ink">{client.name}</h3>
          {client.contact_email && (
            <p className="mt-0.5 flex items-center gap-1 truncate text-xs text-muted">
              <Mail aria-hidden className="h-3 w-3 shrink-0" />
              {client.contact_email}
            </p>
          )}
          {client.contact_phone && (
            <p className="mt-0.5 flex items-center gap-1 truncate text-xs text-muted">
              <Phone aria-hidden className="h-3 w-3 shrink-0" />
              {client.contact_phone}
            </p>
          )}
        </div>
        {isManager && (
          <ManagerButtons
            name={client.name}
            onEdit={onEdit}
            onDelete={onDelete}
            className="flex gap-0.5 opacity-0 transition group-focus-within:opacity-100 group-hover:opacity-100"
          />
        )}
      </div>
      <footer className="mt-auto flex items-center gap-3 border-t border-line pt-3 text-xs text-muted">
        <span>{figures.projects} proy.</span>
        {figures.active > 0 && (
          <span className="flex items-center gap-1 font-medium text-amber-700 dark:text-amber-400">
            <span aria-hidden className="h-1.5 w-1.5 rounded-full" style={{ backgroundColor: '#ca8a04' }} />
            {figures.active} activos
          </span>
        )}
        {canSeeBudget && figures.budget > 0 && (
          <span data-testid="client-budget" className="ml-auto font-semibold text-ink">
            {moneyShort(figures.budget)}
          </span>
        )}
      </footer>
    </article>
  );
}

export function ClientCardPlaceholder() {
  return (
    <div aria-hidden className="flex animate-pulse flex-col gap-3 rounded-2xl border border-line bg-panel p-4">
      <div className="flex gap-3">
        <div className="h-10 w-10 rounded-full bg-skeleton" />
        <div className="flex flex-1 flex-col gap-2">
          <div className="h-3 w-2/3 rounded bg-skeleton" />
          <div className="h-3 w-1/3 rounded bg-skeleton" />
        </div>
      </div>
      <div className="mt-4 h-3 w-1/3 rounded bg-skeleton" />
    </div>
  );
}
