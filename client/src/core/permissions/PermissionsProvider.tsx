import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { backend, readUnlessOffline, type Backend } from '../backend/client';
import { useRetryWhileFailed } from '../backend/useRetryWhileFailed';
import { STORED_PERMISSIONS_KEY } from '../session/model';
import { useSession } from '../session/SessionProvider';
import { canDo, firstRole, isOwnerNow, scopeOf, type PermissionMap } from './rules';

export interface PermissionsContextValue {
  loading: boolean;
  roleKey: string | null;
  roleName: string | null;
  rank: number;
  isOwner: boolean;
  companyName: string | null;
  companyLogo: string | null;
  can(key: string): boolean;
  scope(key: string): string;
  refresh(): Promise<void>;
}

interface Loaded {
  roleKey: string | null;
  roleName: string | null;
  rank: number;
  permissions: PermissionMap;
  companyName: string | null;
  companyLogo: string | null;
}

const empty: Loaded = {
  roleKey: null,
  roleName: null,
  rank: 0,
  permissions: {},
  companyName: null,
  companyLogo: null,
};

const PermissionsContext = createContext<PermissionsContextValue | null>(null);

export function usePermissions(): PermissionsContextValue {
  const value = useContext(PermissionsContext);
  if (!value) throw new Error('usePermissions fuera de PermissionsProvider');
  return value;
}

export const PermissionsContextProvider = PermissionsContext.Provider;

function readStored(target: string): Loaded | null {
  try {
    const record = JSON.parse(window.localStorage.getItem(STORED_PERMISSIONS_KEY) ?? 'null') as {
      target?: unknown;
      data?: Loaded;
    } | null;
    return record?.target === target && record.data ? record.data : null;
  } catch {
    return null;
  }
}

function writeStored(target: string, data: Loaded) {
  try {
    window.localStorage.setItem(STORED_PERMISSIONS_KEY, JSON.stringify({ target, data }));
  } catch {
    // Not kept.
  }
}

/** Null when a read failed: a failure never reads as "no rights". */
async function fetchPermissions(client: Backend, subject: string, company: string): Promise<Loaded | null> {
  const [roleRes, companyRes] = await Promise.all([
    readUnlessOffline(
      client
        .from('memberships')
        .select('roles(key, name, rank, permissions)')
        .eq('company_id', company)
        .eq('user_id', subject)
        .maybeSingle(),
    ),
    readUnlessOffline(client.from('companies').select('name, logo_url').eq('id', company).maybeSingle()),
  ]);
  if (roleRes.error) console.error('Error al cargar permisos:', roleRes.error.message);
  if (companyRes.error) console.error('Error al cargar el espacio:', companyRes.error.message);
  if (roleRes.error || companyRes.error) return null;
  const role = firstRole((roleRes.data as { roles?: unknown } | null)?.roles);
  const row = companyRes.data as { name?: string | null; logo_url?: string | null } | null;
  return {
    roleKey: role?.key ?? null,
    roleName: role?.name ?? null,
    rank: typeof role?.rank === 'number' ? role.rank : 0,
    permissions: role?.permissions && typeof role.permissions === 'object' ? role.permissions : {},
    companyName: row?.name ?? null,
    companyLogo: row?.logo_url ?? null,
  };
}

export function PermissionsProvider({
  children,
  client = backend(),
}: {
  children: ReactNode;
  client?: Backend;
}) {
  const {
    user,
    activeCompanyId,
    impersonatedUserId,
    impersonatedRoleKey,
    role: membershipRole,
  } = useSession();
  const subject = impersonatedUserId ?? user?.id ?? null;
  const target = subject && activeCompanyId ? `${subject}|${activeCompanyId}` : null;
  const [round, setRound] = useState(0);
  const [result, setResult] = useState<{ target: string; round: number; data: Loaded } | null>(null);
  const waiting = useRef<(() => void)[]>([]);
  const [failed, setFailed] = useState(false);
  const shown = useRef(result);
  shown.current = result;

  useEffect(() => {
    if (!subject || !activeCompanyId) {
      waiting.current.splice(0).forEach((done) => done());
      return;
    }
    let stale = false;
    const key = `${subject}|${activeCompanyId}`;
    void fetchPermissions(client, subject, activeCompanyId).then((answer) => {
      // A newer subject or workspace has been asked for meanwhile: its answer wins.
      if (stale) return;
      setFailed(!answer);
      if (answer) writeStored(key, answer);
      // After a failure: the rights shown already, else the stored ones, else still loading.
      const data = answer ?? (shown.current?.target === key ? shown.current.data : readStored(key));
      if (data) setResult({ target: key, round, data });
      waiting.current.splice(0).forEach((done) => done());
    });
    return () => {
      stale = true;
    };
  }, [client, subject, activeCompanyId, round]);

  useRetryWhileFailed(failed, () => setRound((r) => r + 1));

  const refresh = useCallback(
    () =>
      new Promise<void>((done) => {
        waiting.current.push(done);
        setRound((r) => r + 1);
      }),
    [],
  );

  // Another subject or workspace starts from nothing (never the previous one's rights); a refresh
  // of the same one keeps showing what it had until the new answer arrives.
  const loading = target !== null && (result?.target !== target || result.round !== round);
  const loaded = target !== null && result?.target === target ? result.data : empty;

  // While viewing as someone else, their role stands in for the membership role during loading.
  const fallbackRole = impersonatedUserId ? impersonatedRoleKey : membershipRole;
  const value = useMemo<PermissionsContextValue>(() => {
    const owner = isOwnerNow(loaded.roleKey, loading, fallbackRole);
    return {
      loading,
      roleKey: loaded.roleKey,
      roleName: loaded.roleName,
      rank: loaded.rank,
      isOwner: owner,
      companyName: loaded.companyName,
      companyLogo: loaded.companyLogo,
      can: (key) => canDo(owner, loaded.permissions, key),
      scope: (key) => scopeOf(owner, loaded.permissions, key),
      refresh,
    };
  }, [loaded, loading, fallbackRole, refresh]);

  return <PermissionsContext.Provider value={value}>{children}</PermissionsContext.Provider>;
}
