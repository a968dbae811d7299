export type TopScreen =
  | { kind: 'startup'; mode: 'startup' | 'clean' }
  | { kind: 'new-password' }
  | { kind: 'no-workspace' }
  | { kind: 'main' }
  | { kind: 'sign-in' };

export interface ScreenInputs {
  splashRunning: boolean;
  loading: boolean;
  recoveryMode: boolean;
  hasSession: boolean;
  membershipCount: number;
  membershipsReady: boolean;
}

/** Which top-level screen to show; evaluated anew on every change, first match wins. */
export function chooseScreen(i: ScreenInputs): TopScreen {
  if (i.splashRunning) return { kind: 'startup', mode: 'startup' };
  if (i.loading) return { kind: 'startup', mode: 'clean' };
  if (i.recoveryMode) return { kind: 'new-password' };
  if (i.hasSession) {
    if (!i.membershipsReady) return { kind: 'startup', mode: 'clean' };
    return i.membershipCount === 0 ? { kind: 'no-workspace' } : { kind: 'main' };
  }
  return { kind: 'sign-in' };
}
