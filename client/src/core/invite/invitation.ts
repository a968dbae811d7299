// The one invitation call: the "invite-member" function, used by the invitation panel, the
// onboarding and the members section of the workspace settings.
import { FunctionsHttpError } from '@supabase/supabase-js';
import { backend, type Backend } from '../backend/client';

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** An address: no blank or "@" around a single "@", and a "." with something after it. */
export function isValidEmail(text: string): boolean {
  return EMAIL.test(text);
}

export interface InvitationRequest {
  email: string;
  companyId: string;
  /** A role of the workspace, or null for its default role. */
  roleId: string | null;
}

/** Null on success; otherwise the text to show. */
export type InvitationOutcome = { error: null } | { error: string; cause?: unknown };

function errorText(value: unknown): string | null {
  if (value && typeof value === 'object' && 'error' in value) {
    const text = (value as { error: unknown }).error;
    if (typeof text === 'string' && text) return text;
  }
  return null;
}

/**
 * The function answers refusals with a non-2xx status and `{error}`; the client library then
 * reports only a generic English message, so the text is read from the answer itself.
 */
async function refusalText(error: unknown): Promise<string | null> {
  if (!(error instanceof FunctionsHttpError)) return null;
  const response = error.context as Response | undefined;
  try {
    return errorText(await response?.clone().json());
  } catch {
    return null;
  }
}

export async function sendInvitation(
  request: InvitationRequest,
  client: Backend = backend(),
): Promise<InvitationOutcome> {
  const { data: current } = await client.auth.getSession();
  const token = current.session?.access_token;
  const { data, error } = await client.functions.invoke('invite-member', {
    body: { email: request.email, company_id: request.companyId, role_id: request.roleId },
    headers: token ? { Authorization: `Bearer ${token}` } : {},
  });
  if (error) {
    const message = (await refusalText(error)) ?? (error instanceof Error ? error.message : null);
    return { error: message || 'No se pudo enviar la invitación.', cause: error };
  }
  const refused = errorText(data);
  return refused ? { error: refused } : { error: null };
}
