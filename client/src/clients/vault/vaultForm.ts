// The vault dialog's values and the procedure arguments they make.

import type { SocialAccountRow } from '../records';

export interface AccountFormValues {
  platform: string;
  handle: string;
  profileUrl: string;
  loginEmail: string;
  password: string;
  notes: string;
}

export const EMPTY_ACCOUNT_FORM: AccountFormValues = {
  platform: 'instagram',
  handle: '',
  profileUrl: '',
  loginEmail: '',
  password: '',
  notes: '',
};

/** An account in the dialog; the password field always starts empty. */
export const formFromAccount = (a: SocialAccountRow): AccountFormValues => ({
  platform: a.platform,
  handle: a.handle ?? '',
  profileUrl: a.profile_url ?? '',
  loginEmail: a.login_email ?? '',
  password: '',
  notes: a.notes ?? '',
});

export interface UpsertArgs {
  p_id: string | null;
  p_company: string;
  p_client: string;
  p_platform: string;
  p_handle: string | null;
  p_profile_url: string | null;
  p_login_email: string | null;
  p_secret: string | null;
  p_notes: string | null;
}

const textOrNull = (v: string) => v.trim() || null;

/**
 * Texts trimmed, null when empty; the password exactly as typed, and null when the field is
 * empty so that an edit keeps the stored one.
 */
export function upsertArgs(
  v: AccountFormValues,
  target: { accountId: string | null; company: string; client: string },
): UpsertArgs {
  return {
    p_id: target.accountId,
    p_company: target.company,
    p_client: target.client,
    p_platform: v.platform,
    p_handle: textOrNull(v.handle),
    p_profile_url: textOrNull(v.profileUrl),
    p_login_email: textOrNull(v.loginEmail),
    p_secret: v.password === '' ? null : v.password,
    p_notes: textOrNull(v.notes),
  };
}

/**
 * The address a profile link opens: http(s) as stored, an address without a scheme with
 * https://, anything else (javascript:, data:…) none at all.
 */
export function profileHref(url: string | null): string | null {
  const v = url?.trim();
  if (!v) return null;
  if (/^https?:\/\//i.test(v)) return v;
  if (/^[a-z][a-z0-9+.-]*:/i.test(v)) return null;
  return `https://${v}`;
}
