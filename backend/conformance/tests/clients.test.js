// Clients and the social account vault through the official client: column-list reads of
// clients, the two vault procedures (void and text-or-null answers, one refusal for every
// unauthorised or unknown id), deletes that answer their rows, and no password leaving the
// backend other than through a reveal: not in a `select=*`, not in the logs.
import { readFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';
import { signedIn, sql } from './helpers.js';

const CLIENT_COLUMNS =
  'id, company_id, name, contact_email, contact_phone, notes, renewal_date, contract_end_date, retainer, retainer_frequency, created_at';

let owner, member, stranger, cid, clientId, otherCid;
const password = `secreto-${randomUUID()}`;
const refusedPassword = `rechazado-${randomUUID()}`;

const upsertArgs = (over = {}) => ({
  p_id: null,
  p_company: cid,
  p_client: clientId,
  p_platform: 'instagram',
  p_handle: '@acme',
  p_profile_url: 'https://instagram.com/acme',
  p_login_email: 'redes@acme.test',
  p_secret: null,
  p_notes: null,
  ...over,
});

beforeAll(async () => {
  [owner, member, stranger] = await Promise.all(['cl-owner', 'cl-member', 'cl-stranger'].map((t) => signedIn(t)));
  const made = await owner.sb.from('companies').insert({ name: 'Clientes' }).select('id').single();
  if (made.error) throw made.error;
  cid = made.data.id;
  const other = await stranger.sb.from('companies').insert({ name: 'Ajena' }).select('id').single();
  if (other.error) throw other.error;
  otherCid = other.data.id;
  sql(`insert into public.memberships (user_id, company_id, role) values (:'m', :'c', 'member')`, {
    m: member.user.id,
    c: cid,
  });
});

describe('clients', () => {
  it('are written and read by an explicit column list, and a missing one reads as null', async () => {
    const ins = await owner.sb
      .from('clients')
      .insert({ company_id: cid, name: 'Acme', retainer: true, retainer_frequency: 'anual' })
      .select('id')
      .single();
    expect(ins.error).toBeNull();
    clientId = ins.data.id;
    const read = await owner.sb.from('clients').select(CLIENT_COLUMNS).eq('company_id', cid).order('name');
    expect(read.error).toBeNull();
    expect(read.data).toEqual([expect.objectContaining({ name: 'Acme', retainer_frequency: 'anual' })]);
    const missing = await owner.sb.from('clients').select(CLIENT_COLUMNS).eq('id', randomUUID()).maybeSingle();
    expect(missing).toMatchObject({ data: null, error: null });
  });

  it('a member\'s update and delete change no row, and the answer says so', async () => {
    const upd = await member.sb.from('clients').update({ notes: 'x' }).eq('id', clientId).select('id');
    const del = await member.sb.from('clients').delete().eq('id', clientId).select('id');
    expect([upd.data, del.data]).toEqual([[], []]);
  });
});

describe('the vault', () => {
  let accountId, plainId;

  it('upsert answers nothing; reveal answers the password, or null without one', async () => {
    const up = await owner.sb.rpc('social_account_upsert', upsertArgs({ p_secret: password }));
    expect(up).toMatchObject({ data: null, error: null });
    const plain = await owner.sb.rpc('social_account_upsert', upsertArgs({ p_platform: 'tiktok', p_handle: '@sin' }));
    expect(plain.error).toBeNull();
    const rows = await owner.sb.from('client_social_accounts').select('id, handle, has_secret').eq('client_id', clientId).order('created_at');
    expect(rows.data.map((r) => [r.handle, r.has_secret])).toEqual([['@acme', true], ['@sin', false]]);
    [accountId, plainId] = rows.data.map((r) => r.id);

    expect(await owner.sb.rpc('social_account_reveal', { p_id: accountId })).toMatchObject({ data: password, error: null });
    expect(await owner.sb.rpc('social_account_reveal', { p_id: plainId })).toMatchObject({ data: null, error: null });
  });

  it('editing with a null secret keeps the stored password', async () => {
    const up = await owner.sb.rpc('social_account_upsert', upsertArgs({ p_id: accountId, p_notes: 'editado' }));
    expect(up.error).toBeNull();
    expect((await owner.sb.rpc('social_account_reveal', { p_id: accountId })).data).toBe(password);
  });

  it('refuses members, other workspaces and unknown ids with one and the same error', async () => {
    const answers = [
      await member.sb.rpc('social_account_reveal', { p_id: accountId }),
      await stranger.sb.rpc('social_account_reveal', { p_id: accountId }),
      await owner.sb.rpc('social_account_reveal', { p_id: randomUUID() }),
      await member.sb.rpc('social_account_upsert', upsertArgs({ p_secret: refusedPassword })),
      await stranger.sb.rpc('social_account_upsert', upsertArgs({ p_company: otherCid, p_secret: refusedPassword })),
    ];
    for (const a of answers) {
      expect(a.data).toBeNull();
      expect(a.error).toMatchObject({ code: '42501', message: answers[0].error.message });
    }
  });

  it('a select=* of the accounts carries no secret material', async () => {
    const { data, error } = await owner.sb.from('client_social_accounts').select('*').eq('client_id', clientId);
    expect(error).toBeNull();
    expect(Object.keys(data[0]).sort()).toEqual(
      ['client_id', 'company_id', 'created_at', 'handle', 'has_secret', 'id', 'login_email', 'notes', 'platform', 'profile_url'],
    );
    expect(JSON.stringify(data)).not.toContain(password);
    expect((await member.sb.from('client_social_accounts').select('*')).data).toEqual([]);
  });

  it('neither the gateway\'s log nor the database\'s holds a password', () => {
    const logs = [
      readFileSync(`${process.env.VEMRA_DATA_DIR}/gateway.log`, 'utf8'),
      readFileSync(`${process.env.VEMRA_PG_CLUSTER}/data/server.log`, 'utf8'),
    ];
    for (const log of logs) {
      expect(log).not.toContain(password);
      expect(log).not.toContain(refusedPassword);
    }
  });

  it('deletes answer their rows: none for a member, the account for the owner', async () => {
    const refused = await member.sb.from('client_social_accounts').delete().eq('id', plainId).select('id');
    expect(refused.data).toEqual([]);
    const done = await owner.sb.from('client_social_accounts').delete().eq('id', plainId).select('id');
    expect(done.data).toEqual([{ id: plainId }]);
  });
});
