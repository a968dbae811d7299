// The two ways out of the no-workspace screen: joining the workspace one was invited to, and
// creating a first workspace at the end of the onboarding.
import type { User } from '@supabase/supabase-js';
import type { Backend } from '../backend/client';
import { sendInvitation } from '../invite/invitation';
import { defaultWorkspaceName, fallbackProfileName } from './model';

const log = (...parts: unknown[]) => console.info('[Onboarding]', ...parts);

export class OnboardingError extends Error {}

/** A session closer to its end than this is renewed before the workspace is created. */
export const REFRESH_MARGIN_S = 300;

export interface FinishInput {
  user: User;
  purpose: string;
  attribution: string;
  /** The typed workspace name; blank means the default name. */
  name: string;
  invitations: string[];
}

/** The text shown in the red box when finishing fails. */
export function finishErrorText(error: unknown): string {
  if (error && typeof error === 'object') {
    const { message, description } = error as { message?: unknown; description?: unknown };
    if (typeof message === 'string' && message) return message;
    if (typeof description === 'string' && description) return description;
  }
  try {
    const json = JSON.stringify(error);
    if (json && json !== '{}' && json !== 'null' && json !== '""') return json;
  } catch {
    // Not representable; the generic text below.
  }
  return 'No se pudo crear el espacio de trabajo.';
}

/**
 * A version-4 UUID. `crypto.randomUUID` exists only in secure contexts; an interface served over
 * plain http from another machine still has `getRandomValues`.
 */
export function newUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Creates the workspace and answers its id; throws with the text to show on failure. */
export async function finishOnboarding(
  client: Backend,
  input: FinishInput,
  nowMs: () => number = Date.now,
  newId: () => string = newUuid,
): Promise<string> {
  log('Finalizando: leyendo la sesión');
  const current = await client.auth.getSession();
  let session = current.data.session;
  if (current.error || !session) {
    log('Sin sesión válida', current.error);
    throw new OnboardingError('Tu sesión no es válida. Por favor, cierra sesión e ingresa de nuevo.');
  }

  const left = (session.expires_at ?? Infinity) - nowMs() / 1000;
  if (left < REFRESH_MARGIN_S) {
    log(`La sesión vence en ${Math.round(left)} s: renovándola`);
    const refreshed = await client.auth.refreshSession();
    if (refreshed.error || !refreshed.data.session) {
      log('No se pudo renovar la sesión', refreshed.error);
      throw new OnboardingError(
        'No se pudo renovar la sesión de usuario de forma segura. Reingresa a la aplicación.',
      );
    }
    session = refreshed.data.session;
  }

  const user = input.user;
  const meta = user.user_metadata as Record<string, unknown> | undefined;
  const name = input.name.trim() || defaultWorkspaceName(meta, user.email);

  log('Verificando el perfil');
  const fullName = fallbackProfileName(meta, user.email);
  const profile = await client.from('profiles').select('id').eq('id', user.id).maybeSingle();
  const written = profile.error
    ? profile
    : profile.data
      ? await client.from('profiles').update({ full_name: fullName }).eq('id', user.id)
      : await client.from('profiles').insert({ id: user.id, full_name: fullName });
  if (written.error) {
    log('Perfil no verificado', written.error);
    throw new OnboardingError(`No se pudo verificar tu perfil de usuario: ${written.error.message}`);
  }

  const id = newId();
  log('Creando el espacio', id);
  const created = await client.from('companies').insert({ id, name, created_by: user.id });
  if (created.error) {
    log('No se pudo crear el espacio', created.error);
    throw created.error;
  }

  log('Guardando las respuestas');
  const answers = await client.auth.updateUser({
    data: { onboarding_purpose: input.purpose, onboarding_attribution: input.attribution },
  });
  if (answers.error) log('No se pudieron guardar las respuestas', answers.error.message);

  // Invitations never hold up (or undo) the new workspace.
  if (input.invitations.length > 0) {
    log(`Enviando ${input.invitations.length} invitaciones en segundo plano`);
    for (const email of input.invitations) {
      void sendInvitation({ email, companyId: id, roleId: null }, client).then(
        (outcome) => log(`Invitación a ${email}:`, outcome.error ?? 'enviada'),
        (error: unknown) => log(`Invitación a ${email} fallida:`, error),
      );
    }
  }
  log('Espacio creado');
  return id;
}

export interface PendingInvitation {
  company_id: string;
  role_id: string | null;
}

/**
 * The invitation the backend holds for this user to the workspace the metadata names. Metadata
 * alone is no invitation: anyone can write their own.
 */
export async function findPendingInvitation(
  client: Backend,
  userId: string,
  companyId: string,
): Promise<PendingInvitation | null> {
  const { data, error } = await client
    .from('invitations')
    .select('company_id, role_id')
    .eq('user_id', userId)
    .eq('company_id', companyId)
    .is('accepted_at', null)
    .maybeSingle();
  if (error) throw error;
  return (data as PendingInvitation | null) ?? null;
}

export type JoinOutcome = 'joined' | 'not-invited' | 'withdrawn';

/**
 * Joins the invited workspace. "not-invited": the backend holds no pending invitation for it;
 * "withdrawn": the person has a membership there that was revoked (a new invitation would have
 * reactivated it), so there is nothing to join. Throws on a failed call.
 */
export async function joinInvitedWorkspace(
  client: Backend,
  user: User,
  companyId: string,
): Promise<JoinOutcome> {
  const meta = user.user_metadata as Record<string, unknown> | undefined;
  log('Uniéndose al espacio', companyId);

  const existing = await client
    .from('memberships')
    .select('id, is_active')
    .eq('user_id', user.id)
    .eq('company_id', companyId)
    .maybeSingle();
  if (existing.error) throw existing.error;
  const membership = existing.data as { id: string; is_active: boolean } | null;

  let invitation: PendingInvitation | null = null;
  if (!membership) {
    invitation = await findPendingInvitation(client, user.id, companyId);
    if (!invitation) {
      log('No hay una invitación pendiente para este espacio');
      return 'not-invited';
    }
  }

  if (typeof meta?.full_name !== 'string' || !meta.full_name.trim()) {
    const profile = await client
      .from('profiles')
      .upsert({ id: user.id, full_name: fallbackProfileName(meta, user.email) });
    if (profile.error) throw profile.error;
  }

  if (invitation) {
    const inserted = await client.from('memberships').insert({
      user_id: user.id,
      company_id: companyId,
      role: 'member',
      role_id: invitation.role_id,
    });
    if (inserted.error) throw inserted.error;
  }

  const cleared = await client.auth.updateUser({ data: { invited_company_id: null, invited_role_id: null } });
  if (cleared.error) throw cleared.error;

  if (membership && !membership.is_active) {
    log('La membresía de este espacio fue revocada');
    return 'withdrawn';
  }
  return 'joined';
}
