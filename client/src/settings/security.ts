// Rules of the account's security section that do not depend on drawing.

export interface AuthFailure {
  message?: string;
  status?: number;
  code?: string;
}

/**
 * Whether the backend refused a change for lack of a recent sign-in, and so has mailed a code.
 * Other refusals (address in use, weak or unchanged password) share the status but sent nothing.
 */
export function needsReauthentication(error: AuthFailure | null | undefined): boolean {
  if (!error) return false;
  return error.code === 'reauthentication_needed' || /reauthentication/i.test(error.message ?? '');
}

export type PendingChange = 'email' | 'password';

/** The code is sent only with something pending and something typed. */
export function canSubmitCode(code: string, pending: PendingChange | null): boolean {
  return pending !== null && code.trim() !== '';
}

/** Whether the stored metadata asks for the e-mail code at sign-in. */
export function secondStepOn(metadata: Record<string, unknown> | null | undefined): boolean {
  return metadata?.require_2fa === true;
}
