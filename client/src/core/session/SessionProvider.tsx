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
import {
  AuthRetryableFetchError,
  isAuthRetryableFetchError,
  type AuthChangeEvent,
  type Session,
} from '@supabase/supabase-js';
import {
  answerUnlessOffline,
  backend,
  readUnlessOffline,
  forgetStoredSession,
  readStoredSession,
  type Backend,
} from '../backend/client';
import { useRetryWhileFailed } from '../backend/useRetryWhileFailed';
import { pauseCachePersistence, readCacheOwner, writeCacheOwner } from '../cache/cache';
import { config } from '../config';
import { useClearCache } from '../cache/CacheProvider';
import {
  ACTIVE_COMPANY_KEY,
  applyImpersonation,
  membershipsAfterRead,
  normaliseMemberships,
  pickActiveCompany,
  readStoredActiveCompany,
  readStoredMemberships,
  readStoredProfile,
  STORED_MEMBERSHIPS_KEY,
  STORED_PERMISSIONS_KEY,
  STORED_PROFILE_KEY,
  writeStoredMemberships,
  writeStoredProfile,
  type SessionState,
} from './model';

export interface SessionContextValue extends SessionState {
  /** `role` of the membership in the active workspace. */
  role: string | null;
  setActiveCompany(companyId: string | null): void;
  refreshMemberships(): Promise<void>;
  refreshProfile(): Promise<void>;
  signOut(): Promise<void>;
  setImpersonation(userId: string | null, roleKey?: string | null, companyId?: string | null): void;
  clearRecoveryMode(): void;
  /** Recovery mode for a recovery link that arrives as a deep link (the backend sends no event then). */
  enterRecoveryMode(): void;
}

const SessionContext = createContext<SessionContextValue | null>(null);

export function useSession(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error('useSession fuera de SessionProvider');
  return value;
}

/** For providers and tests that supply a ready-made value. */
export const SessionContextProvider = SessionContext.Provider;

function initialState(): SessionState {
  return {
    loading: true,
    session: null,
    user: null,
    memberships: [],
    membershipsReady: false,
    activeCompanyId: readStoredActiveCompany(),
    profileName: null,
    profileAvatar: null,
    impersonatedUserId: null,
    impersonatedRoleKey: null,
    impersonationReturnCompanyId: null,
    recoveryMode: false,
  };
}

export function SessionProvider({ children, client = backend() }: { children: ReactNode; client?: Backend }) {
  const clearCache = useClearCache();
  const [state, setState] = useState<SessionState>(initialState);
  // Whose data the context holds; undefined until the stored session has been read. Results that
  // arrive for someone else (a sign-out or switch while a read was in flight) are dropped.
  const currentUser = useRef<string | null | undefined>(undefined);

  // Whether the last read of memberships or profile failed: they are read again once the
  // backend is back.
  const [readFailed, setReadFailed] = useState(false);

  const loadMemberships = useCallback(
    async (userId: string | null) => {
      if (!userId) {
        setState((s) => ({ ...s, memberships: [], membershipsReady: true, activeCompanyId: null }));
        return;
      }
      const { data, error } = await readUnlessOffline(
        client
          .from('memberships')
          .select('company_id, role, companies(id, name, logo_url)')
          .eq('user_id', userId)
          .eq('is_active', true),
      );
      if (error) console.error('Error al cargar membresías:', error.message);
      if (currentUser.current !== userId) return;
      const answer = error ? null : normaliseMemberships(data);
      if (answer) writeStoredMemberships(userId, answer);
      setReadFailed(!!error);
      setState((s) => {
        const memberships = membershipsAfterRead(
          answer,
          s.membershipsReady ? s.memberships : null,
          readStoredMemberships(userId),
        );
        // Nothing known yet: the start screen stays until the backend answers.
        if (!memberships) return s;
        return {
          ...s,
          memberships,
          membershipsReady: true,
          // A viewed workspace stays active although the viewer holds no membership there.
          activeCompanyId: s.impersonatedUserId ? s.activeCompanyId : pickActiveCompany(s.activeCompanyId, memberships),
        };
      });
    },
    [client],
  );

  const loadProfile = useCallback(
    async (userId: string | null) => {
      if (!userId) {
        setState((s) => ({ ...s, profileName: null, profileAvatar: null }));
        return;
      }
      const { data, error } = await readUnlessOffline(
        client.from('profiles').select('full_name, avatar_url').eq('id', userId).maybeSingle(),
      );
      if (error) console.error('Error al cargar el perfil:', error.message);
      if (currentUser.current !== userId) return;
      if (error) {
        // Offline: the name and photo last read here, until the backend answers again.
        const stored = readStoredProfile(userId);
        if (stored) setState((s) => (s.profileName === null ? { ...s, ...stored } : s));
        return;
      }
      const row = (data ?? null) as { full_name?: string | null; avatar_url?: string | null } | null;
      const profile = { profileName: row?.full_name ?? null, profileAvatar: row?.avatar_url ?? null };
      writeStoredProfile(userId, profile);
      setState((s) => ({ ...s, ...profile }));
    },
    [client],
  );

  useEffect(() => {
    let gone = false;

    void (async () => {
      // A token past its expiry is refreshed first; a network that answers nothing must not
      // hold the start screen while that waits.
      const { data, error } = await answerUnlessOffline(client.auth.getSession(), () => ({
        data: { session: null },
        error: new AuthRetryableFetchError('el servidor no responde', 0),
      }));
      if (gone) return;
      // Without the backend an expired token cannot be refreshed: the stored session still says
      // who is signed in here, and is refreshed once the backend answers.
      const session =
        data.session ?? (error && isAuthRetryableFetchError(error) ? readStoredSession() : null);
      const userId = session?.user.id ?? null;
      currentUser.current = userId;
      // The restored cache may belong to someone else: an account that has signed out, or the
      // one a sign-in link has just replaced.
      if (!userId || readCacheOwner() !== userId) clearCache();
      writeCacheOwner(userId);
      setState((s) => ({ ...s, session, user: session?.user ?? null }));
      await Promise.all([loadMemberships(userId), loadProfile(userId)]);
      if (!gone) setState((s) => ({ ...s, loading: false }));
    })();

    const handle = (event: AuthChangeEvent, session: Session | null) => {
      if (event === 'PASSWORD_RECOVERY') {
        setState((s) => ({ ...s, recoveryMode: true, session, user: session?.user ?? null }));
        return;
      }
      // Until the start has read the stored session, it will see whatever this event carried.
      if (event === 'INITIAL_SESSION' || currentUser.current === undefined) return;
      const userId = session?.user.id ?? null;
      const changed = userId !== currentUser.current;
      currentUser.current = userId;
      // Cached results are the previous account's: never let the next one see them.
      if (changed) {
        clearCache();
        writeCacheOwner(userId);
      }
      setState((s) => ({
        ...s,
        session,
        user: session?.user ?? null,
        membershipsReady: changed && userId !== null ? false : s.membershipsReady,
      }));
      // The auth client holds its lock while this handler runs; calling back into it from here
      // would wait forever, so the reloads start once the handler has returned.
      setTimeout(() => {
        if (gone || currentUser.current !== userId) return;
        void loadMemberships(userId);
        void loadProfile(userId);
      }, 0);
    };
    const { data: subscription } = client.auth.onAuthStateChange(handle);

    return () => {
      gone = true;
      subscription.subscription.unsubscribe();
    };
  }, [client, clearCache, loadMemberships, loadProfile]);

  useEffect(() => {
    if (!state.activeCompanyId || state.impersonatedUserId) return;
    try {
      window.localStorage.setItem(ACTIVE_COMPANY_KEY, state.activeCompanyId);
    } catch {
      // Not remembered across restarts; the membership rule picks one again.
    }
  }, [state.activeCompanyId, state.impersonatedUserId]);

  const refreshMemberships = useCallback(
    () => loadMemberships(currentUser.current ?? null),
    [loadMemberships],
  );
  const refreshProfile = useCallback(() => loadProfile(currentUser.current ?? null), [loadProfile]);
  useRetryWhileFailed(readFailed, () => {
    const userId = currentUser.current ?? null;
    void loadMemberships(userId);
    void loadProfile(userId);
  });

  // The platform administrator's read-only view of another workspace ends with the impersonation.
  const endPlatformView = useCallback(
    (s: SessionState) => {
      const admin = config().platformAdminId;
      if (!s.impersonatedUserId || !admin || s.user?.id !== admin) return Promise.resolve();
      return Promise.resolve(client.rpc('platform_end_view')).then(({ error }) => {
        if (error) console.error('Error al cerrar la vista de usuario:', error.message);
      });
    },
    [client],
  );
  const stateRef = useRef(state);
  useEffect(() => {
    stateRef.current = state;
  }, [state]);

  const signOut = useCallback(async () => {
    await endPlatformView(stateRef.current);
    pauseCachePersistence(false);
    const { error } = await client.auth.signOut();
    try {
      window.localStorage.removeItem(ACTIVE_COMPANY_KEY);
      window.localStorage.removeItem(STORED_MEMBERSHIPS_KEY);
      window.localStorage.removeItem(STORED_PERMISSIONS_KEY);
      window.localStorage.removeItem(STORED_PROFILE_KEY);
    } catch {
      // Nothing to forget.
    }
    if (!error) return;
    // The backend did not end the session (out of reach, or an error): the person still leaves
    // this device, and nothing of theirs stays behind here.
    console.error('Error al cerrar sesión:', error.message);
    forgetStoredSession();
    currentUser.current = null;
    clearCache();
    writeCacheOwner(null);
    setReadFailed(false);
    setState((s) => ({
      ...s,
      session: null,
      user: null,
      memberships: [],
      membershipsReady: true,
      activeCompanyId: null,
      profileName: null,
      profileAvatar: null,
      impersonatedUserId: null,
      impersonatedRoleKey: null,
      impersonationReturnCompanyId: null,
    }));
  }, [client, clearCache, endPlatformView]);

  const setActiveCompany = useCallback((companyId: string | null) => {
    setState((s) => ({ ...s, activeCompanyId: companyId }));
  }, []);

  const setImpersonation = useCallback(
    (userId: string | null, roleKey?: string | null, companyId?: string | null) => {
      pauseCachePersistence(!!userId);
      if (!userId && stateRef.current.impersonatedUserId) {
        void endPlatformView(stateRef.current);
        // What was read for the viewed user is not kept for the viewer.
        clearCache();
      }
      setState((s) => {
        const next = applyImpersonation(
          {
            impersonatedUserId: s.impersonatedUserId,
            activeCompanyId: s.activeCompanyId,
            returnCompanyId: s.impersonationReturnCompanyId,
          },
          userId,
          companyId,
        );
        return {
          ...s,
          impersonatedUserId: next.impersonatedUserId,
          impersonatedRoleKey: next.impersonatedUserId ? (roleKey ?? null) : null,
          activeCompanyId: next.activeCompanyId,
          impersonationReturnCompanyId: next.returnCompanyId,
        };
      });
    },
    [clearCache, endPlatformView],
  );

  const clearRecoveryMode = useCallback(() => setState((s) => ({ ...s, recoveryMode: false })), []);
  const enterRecoveryMode = useCallback(() => setState((s) => ({ ...s, recoveryMode: true })), []);

  const value = useMemo<SessionContextValue>(
    () => ({
      ...state,
      role: state.memberships.find((m) => m.company_id === state.activeCompanyId)?.role ?? null,
      setActiveCompany,
      refreshMemberships,
      refreshProfile,
      signOut,
      setImpersonation,
      clearRecoveryMode,
      enterRecoveryMode,
    }),
    [
      state,
      setActiveCompany,
      refreshMemberships,
      refreshProfile,
      signOut,
      setImpersonation,
      clearRecoveryMode,
      enterRecoveryMode,
    ],
  );

  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}
