// The rows of the client records as the screens read them.

export interface ClientRow {
  id: string;
  company_id: string;
  name: string;
  contact_email: string | null;
  contact_phone: string | null;
  notes: string | null;
  renewal_date: string | null;
  contract_end_date: string | null;
  retainer: boolean;
  retainer_frequency: string | null;
  created_at: string | null;
}

/** A social account's sign-in data; the stored password itself is never read. */
export interface SocialAccountRow {
  id: string;
  company_id: string;
  client_id: string;
  platform: string;
  handle: string | null;
  profile_url: string | null;
  login_email: string | null;
  has_secret: boolean;
  notes: string | null;
  created_at: string;
}
