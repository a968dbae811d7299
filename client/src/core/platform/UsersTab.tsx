import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from 'react-router-dom';
import clsx from 'clsx';
import { ChevronDown, Eye } from 'lucide-react';
import { useFrame } from '../frame';
import { useSession } from '../session/SessionProvider';
import { buttonClass } from '../../ui';
import { beginView, updateRole, USERS_PAGE, useUsers, type UserRow } from './api';
import { countLine, lastSignIn, shortDate } from './formats';
import { Badge, Pagination, SearchField, Spinner, usePageFor, useSettled } from './parts';

const ROLES = [
  ['owner', 'Propietario'],
  ['admin', 'Administrador'],
  ['member', 'Miembro'],
  ['client', 'Cliente'],
] as const;

function UserDetails({ user }: { user: UserRow }) {
  const queryClient = useQueryClient();
  const { toast } = useFrame();
  const { setImpersonation } = useSession();
  const navigate = useNavigate();
  const mb = Math.round((user.storage_used ?? 0) / 1024 / 1024);

  const viewAs = async () => {
    const first = user.memberships[0];
    if (!first) {
      toast('Este usuario no pertenece a ningún espacio.', 'error');
      return;
    }
    try {
      await beginView(user.id, first.company_id);
    } catch (e) {
      toast(`Error: ${(e as Error).message}`, 'error');
      return;
    }
    setImpersonation(user.id, first.role, first.company_id);
    navigate('/');
  };

  return (
    <div className="mt-4 grid gap-4 border-t border-line pt-4 md:grid-cols-2">
      <section>
        <h4 className="mb-2 text-xs font-semibold uppercase tracking-wide text-muted">Membresías</h4>
        {user.memberships.length === 0 ? (
          <p className="text-sm text-muted">Este usuario no pertenece a ningún espacio.</p>
        ) : (
          <>
            <ul className="space-y-2">
              {user.memberships.map((m) => (
                <li key={m.company_id} className="flex items-center gap-2">
                  <Badge texts={[m.company_name]} size="h-7 w-7" rounded="rounded-lg" />
                  <span className="min-w-0 flex-1 truncate text-sm text-ink">{m.company_name}</span>
                  <label className="sr-only" htmlFor={`role-${user.id}-${m.company_id}`}>
                    Cambiar rol
                  </label>
                  <select
                    id={`role-${user.id}-${m.company_id}`}
                    title="Cambiar rol"
                    value={m.role}
                    onClick={(e) => e.stopPropagation()}
                    onChange={async (e) => {
                      const next = e.target.value;
                      try {
                        await updateRole(queryClient, m.company_id, user.id, next);
                        toast('Rol de usuario actualizado', 'success');
                      } catch (err) {
                        toast(`Error: ${(err as Error).message}`, 'error');
                      }
                    }}
                    className="rounded-lg border border-line bg-panel px-2 py-1 text-sm text-ink"
                  >
                    {ROLES.map(([key, label]) => (
                      <option key={key} value={key} disabled={key === m.role}>
                        {label}
                      </option>
                    ))}
                  </select>
                </li>
              ))}
            </ul>
            <p className="mt-3 text-xs text-muted">
              ID: {user.id} · Registrado: {shortDate(user.created_at)}
            </p>
          </>
        )}
      </section>
      <section>
        <h4 className="mb-2 text-xs font-semibold uppercase tracking-wide text-muted">Estadísticas Globales</h4>
        <ul className="space-y-1 text-sm text-ink">
          <li>{user.total_projects ?? 0} proyectos</li>
          <li>
            {user.tasks_completed ?? 0}/{user.tasks_assigned ?? 0} tareas completadas
          </li>
          <li>
            {user.files_uploaded ?? 0} archivos ({mb} MB)
          </li>
        </ul>
        <button type="button" className={clsx(buttonClass.secondary, 'mt-4')} onClick={() => void viewAs()}>
          <Eye aria-hidden className="h-4 w-4" />
          Ver aplicación como este usuario
        </button>
      </section>
    </div>
  );
}

export function UsersTab() {
  const [text, setText] = useState('');
  const searched = useSettled(text);
  const [page, setPage] = usePageFor(searched);
  const [open, setOpen] = useState<string | null>(null);
  const list = useUsers(page, searched);
  const data = list.data;

  return (
    <div className="space-y-4">
      <SearchField value={text} onChange={setText} placeholder="Buscar usuario por nombre o email..." />
      {!data ? (
        list.isPending ? <Spinner /> : null
      ) : (
        <>
          <p className="text-sm text-muted">{countLine(data.total, 'usuario', 'registrado')}</p>
          <ul className="space-y-3" aria-busy={list.isFetching}>
            {data.rows.map((u) => {
              const unfolded = open === u.id;
              const n = u.memberships.length;
              return (
                <li key={u.id} className="rounded-2xl border border-line bg-panel p-4">
                  <button
                    type="button"
                    aria-expanded={unfolded}
                    onClick={() => setOpen(unfolded ? null : u.id)}
                    className="flex w-full items-center gap-3 text-left"
                  >
                    <Badge picture={u.avatar_url} texts={[u.full_name, u.email]} />
                    <span className="min-w-0 flex-1">
                      <span className="block truncate text-sm font-semibold text-ink">{u.full_name || 'Sin nombre'}</span>
                      <span className="block truncate text-xs text-muted">{u.email}</span>
                    </span>
                    <span className="shrink-0 text-xs text-muted">
                      {n} espacio{n === 1 ? '' : 's'}
                    </span>
                    <span className="w-24 shrink-0 text-right text-xs text-muted">{lastSignIn(u.last_sign_in_at)}</span>
                    <ChevronDown aria-hidden className={clsx('h-4 w-4 text-muted transition', unfolded && 'rotate-180')} />
                  </button>
                  {unfolded && <UserDetails user={u} />}
                </li>
              );
            })}
          </ul>
          <Pagination page={page} size={USERS_PAGE} total={data.total} onPage={setPage} />
        </>
      )}
    </div>
  );
}
