import { useState } from 'react';
import { COMPANIES_PAGE, useCompanies } from './api';
import { countLine, shortDate, sizeA } from './formats';
import { Badge, Pagination, SearchField, Spinner, usePageFor, useSettled } from './parts';

function Stat({ label, value }: { label: string; value: string | number }) {
  return (
    <div>
      <dt className="text-xs text-muted">{label}</dt>
      <dd className="text-sm font-semibold text-ink tabular-nums">{value}</dd>
    </div>
  );
}

export function CompaniesTab() {
  const [text, setText] = useState('');
  const searched = useSettled(text);
  const [page, setPage] = usePageFor(searched);
  const list = useCompanies(page, searched);
  const data = list.data;

  return (
    <div className="space-y-4">
      <SearchField value={text} onChange={setText} placeholder="Buscar espacio por nombre o propietario..." />
      {!data ? (
        list.isPending ? <Spinner /> : null
      ) : (
        <>
          <p className="text-sm text-muted">{countLine(data.total, 'espacio', 'registrado')}</p>
          <ul className="space-y-3" aria-busy={list.isFetching}>
            {data.rows.map((c) => (
              <li key={c.id} className="rounded-2xl border border-line bg-panel p-4">
                <div className="flex items-center gap-3">
                  <Badge picture={c.logo_url} texts={[c.name]} rounded="rounded-xl" />
                  <div className="min-w-0">
                    <h3 className="truncate text-sm font-semibold text-ink">{c.name}</h3>
                    <p className="text-xs text-muted">
                      Propietario: {c.owner_name || 'Sin asignar'} · Creada {shortDate(c.created_at)}
                    </p>
                  </div>
                </div>
                <dl className="mt-3 grid grid-cols-5 gap-2">
                  <Stat label="Miembros" value={c.member_count} />
                  <Stat label="Proyectos" value={c.project_count} />
                  <Stat label="Tareas" value={`${c.tasks_done}/${c.task_count}`} />
                  <Stat label="Clientes" value={c.client_count} />
                  <Stat label="Espacio" value={sizeA(c.storage_bytes)} />
                </dl>
              </li>
            ))}
          </ul>
          <Pagination page={page} size={COMPANIES_PAGE} total={data.total} onPage={setPage} />
        </>
      )}
    </div>
  );
}
