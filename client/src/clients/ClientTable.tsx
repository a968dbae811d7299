import { useNavigate } from 'react-router-dom';
import { ClientInitial, ManagerButtons } from './ClientCard';
import { ContactLink, mailHref, telHref } from './ContactLink';
import { moneyLong, type ClientFigures, type ClientRow } from './records';

export interface ClientTableProps {
  rows: { client: ClientRow; figures: ClientFigures }[];
  isManager: boolean;
  canSeeBudget: boolean;
  onEdit: (client: ClientRow) => void;
  onDelete: (client: ClientRow) => void;
}

const th = 'px-4 py-2.5 text-left text-xs font-medium text-muted';

export function ClientTable({ rows, isManager, canSeeBudget, onEdit, onDelete }: ClientTableProps) {
  const navigate = useNavigate();
  return (
    <div className="overflow-x-auto rounded-2xl border border-line bg-panel">
      <table className="w-full text-sm" data-testid="client-table">
        <thead className="border-b border-line">
          <tr>
            <th className={th}>Cliente</th>
            <th className={th}>Correo electrónico</th>
            <th className={th}>Teléfono</th>
            <th className={th}>Proyectos</th>
            {canSeeBudget && <th className={`${th} text-right`}>Ingresos</th>}
            {isManager && (
              <th className={th}>
                <span className="sr-only">Acciones</span>
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {rows.map(({ client, figures }) => (
            <tr
              key={client.id}
              data-testid="client-row"
              onClick={() => navigate(`/clientes/${client.id}`)}
              className="group cursor-pointer border-b border-line last:border-0 hover:bg-surface"
            >
              <td className="px-4 py-2.5">
                <span className="flex items-center gap-2.5">
                  <ClientInitial name={client.name} size="h-8 w-8" />
                  <span className="font-medium text-ink">{client.name}</span>
                </span>
              </td>
              <td className="px-4 py-2.5 text-muted">
                {client.contact_email ? (
                  <ContactLink href={mailHref(client.contact_email)}>{client.contact_email}</ContactLink>
                ) : (
                  '—'
                )}
              </td>
              <td className="px-4 py-2.5 text-muted">
                {client.contact_phone ? (
                  <ContactLink href={telHref(client.contact_phone)}>{client.contact_phone}</ContactLink>
                ) : (
                  '—'
                )}
              </td>
              <td className="px-4 py-2.5 text-ink">
                <span className="flex items-center gap-2">
                  {figures.projects} proy.
                  {figures.active > 0 && (
                    <span className="rounded-full bg-amber-100 px-2 py-0.5 text-[11px] font-medium text-amber-800">
                      {figures.active} act.
                    </span>
                  )}
                </span>
              </td>
              {canSeeBudget && (
                <td className="px-4 py-2.5 text-right font-medium text-ink">
                  {figures.budget > 0 ? moneyLong(figures.budget) : '—'}
                </td>
              )}
              {isManager && (
                <td className="w-20 px-2 py-2.5">
                  <ManagerButtons
                    name={client.name}
                    onEdit={() => onEdit(client)}
                    onDelete={() => onDelete(client)}
                    className="flex translate-x-2 gap-0.5 opacity-0 transition group-focus-within:translate-x-0 group-focus-within:opacity-100 group-hover:translate-x-0 group-hover:opacity-100"
                  />
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
