// Sign-ins this app has started and whose tokens come back through a deep link. A deep link with
// tokens is honoured only while one of them is pending, so a link from someone else cannot switch
// the signed-in account. The mark survives a restart: the link may launch the application.

export const PENDING_SIGN_IN_KEY = 'vemra-auth-pending';

export type PendingKind = 'google' | 'magic' | 'recovery' | 'confirmation' | 'code';

// How long the link of each kind may take to come back.
const lifetimeMs: Record<PendingKind, number> = {
  google: 60 * 60 * 1000,
  magic: 60 * 60 * 1000,
  recovery: 60 * 60 * 1000,
  code: 60 * 60 * 1000,
  confirmation: 24 * 60 * 60 * 1000,
};

type Pending = Partial<Record<PendingKind, number>>;

function read(): Pending {
  try {
    const parsed = JSON.parse(window.localStorage.getItem(PENDING_SIGN_IN_KEY) ?? '{}') as unknown;
    return parsed && typeof parsed === 'object' ? (parsed as Pending) : {};
  } catch {
    return {};
  }
}

function write(pending: Pending): void {
  try {
    if (Object.keys(pending).length === 0) window.localStorage.removeItem(PENDING_SIGN_IN_KEY);
    else window.localStorage.setItem(PENDING_SIGN_IN_KEY, JSON.stringify(pending));
  } catch {
    // Without storage no link can be matched to a request, which fails closed.
  }
}

export function markSignInPending(kind: PendingKind, now: number = Date.now()): void {
  write({ ...read(), [kind]: now });
}

export function hasPendingSignIn(now: number = Date.now()): boolean {
  const pending = read();
  return (Object.keys(pending) as PendingKind[]).some((kind) => {
    const at = pending[kind];
    return typeof at === 'number' && at <= now && now - at <= (lifetimeMs[kind] ?? 0);
  });
}

export function clearPendingSignIns(): void {
  write({});
}
