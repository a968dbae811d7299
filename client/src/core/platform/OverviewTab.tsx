import { Building2, CheckSquare, FileText, FolderKanban, Users, Briefcase, HardDrive } from 'lucide-react';
import type { ReactNode } from 'react';
import { useKpis } from './api';
import { signupAgo, sizeA } from './formats';
import { Badge, Spinner } from './parts';

const BAR_COLOURS = ['#64748B', '#0EA5E9', '#8B5CF6'];

function Figure({ label, value, color, icon }: { label: string; value: number; color: string; icon: ReactNode }) {
  return (
    <div className="flex items-center gap-3 rounded-2xl border border-line bg-panel p-4">
      <span className="inline-flex h-10 w-10 items-center justify-center rounded-xl" style={{ color, background: `${color}1f` }}>
        {icon}
      </span>
      <div>
        <p className="text-xs text-muted">{label}</p>
        <p className="text-xl font-semibold text-ink tabular-nums">{value}</p>
      </div>
    </div>
  );
}

export function OverviewTab() {
  const kpis = useKpis();
  if (kpis.isPending) return <Spinner />;
  const k = kpis.data;
  if (!k) return <p className="py-10 text-center text-sm text-muted">No se pudieron cargar las estadísticas.</p>;
  const icon = 'h-5 w-5';
  const largest = k.storage_by_company[0]?.bytes || 0;
  return (
    <div className="space-y-6">
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-3 xl:grid-cols-6">
        <Figure label="Espacios" value={k.total_companies} color="#8B5CF6" icon={<Building2 aria-hidden className={icon} />} />
        <Figure label="Usuarios" value={k.total_users} color="#0EA5E9" icon={<Users aria-hidden className={icon} />} />
        <Figure label="Proyectos" value={k.total_projects} color="#10B981" icon={<FolderKanban aria-hidden className={icon} />} />
        <Figure label="Tareas" value={k.total_tasks} color="#F59E0B" icon={<CheckSquare aria-hidden className={icon} />} />
        <Figure label="Clientes" value={k.total_clients} color="#EF4444" icon={<Briefcase aria-hidden className={icon} />} />
        <Figure label="Archivos" value={k.total_files} color="#6366F1" icon={<FileText aria-hidden className={icon} />} />
      </div>
      <div className="grid gap-4 lg:grid-cols-2">
        <section aria-labelledby="global-storage" className="rounded-2xl border border-line bg-panel p-5">
          <header className="mb-4 flex items-center justify-between">
            <h2 id="global-storage" className="flex items-center gap-2 text-sm font-semibold text-ink">
              <HardDrive aria-hidden className="h-4 w-4" />
              Almacenamiento Global
            </h2>
            <span className="rounded-full bg-surface px-2.5 py-0.5 text-xs font-medium text-ink">
              {sizeA(k.total_storage_bytes)} total
            </span>
          </header>
          {k.storage_by_company.length === 0 ? (
            <p className="text-sm text-muted">Sin archivos subidos aún.</p>
          ) : (
            <ul className="space-y-3">
              {k.storage_by_company.map((c, i) => (
                <li key={c.company_id}>
                  <div className="flex justify-between text-sm">
                    <span className="truncate text-ink">{c.company_name}</span>
                    <span className="shrink-0 text-muted">
                      {sizeA(c.bytes)} · {c.file_count} archivos
                    </span>
                  </div>
                  <div className="mt-1 h-2 rounded-full bg-surface">
                    <div
                      className="h-2 rounded-full"
                      style={{
                        width: `${Math.max(2, largest > 0 ? (c.bytes / largest) * 100 : 0)}%`,
                        background: BAR_COLOURS[i % BAR_COLOURS.length],
                      }}
                    />
                  </div>
                </li>
              ))}
            </ul>
          )}
        </section>
        <section aria-labelledby="recent-signups" className="rounded-2xl border border-line bg-panel p-5">
          <h2 id="recent-signups" className="mb-4 text-sm font-semibold text-ink">
            Registros Recientes
          </h2>
          {k.recent_signups.length === 0 ? (
            <p className="text-sm text-muted">Sin registros recientes.</p>
          ) : (
            <ul className="space-y-3">
              {k.recent_signups.map((u) => (
                <li key={u.id} className="flex items-center gap-3">
                  <Badge texts={[u.name, u.email]} />
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-sm font-medium text-ink">{u.name || 'Sin nombre'}</p>
                    <p className="truncate text-xs text-muted">{u.email}</p>
                  </div>
                  <span className="shrink-0 text-xs text-muted">{signupAgo(u.created_at)}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}
