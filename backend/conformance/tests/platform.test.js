// The platform console through the official client: its procedures answer the administrator
// (the demo's platform account, set by scripts/backend) and refuse a workspace member; sign-ins
// are logged; backups are the administrator's only and never public.
import { beforeAll, describe, expect, it } from 'vitest';
import { client, demoUsers, raw, signedIn, sql, url } from './helpers.js';

let root;
let member;
let cid;

beforeAll(async () => {
  const { platform } = demoUsers();
  root = client();
  const { error } = await root.auth.signInWithPassword(platform);
  if (error) throw error;
  member = await signedIn('consola');
  const res = await member.sb.from('companies').insert({ name: 'Consola Pruebas' }).select('id').single();
  if (res.error) throw res.error;
  cid = res.data.id;
});

const rootId = async () => (await root.auth.getUser()).data.user.id;
const backupKey = (owner) => `${owner}/backups/11111111-1111-4111-8111-111111111111.csv`;

describe('procedures', () => {
  const calls = [
    ['platform_kpis', {}, (d) => expect(Object.keys(d).sort()).toEqual([
      'recent_signups', 'storage_by_company', 'total_clients', 'total_companies', 'total_files',
      'total_projects', 'total_storage_bytes', 'total_tasks', 'total_users'])],
    ['platform_companies', { p_search: 'Consola Pruebas', p_limit: 20, p_offset: 0 }, (d) => {
      expect(d.total).toBe(1);
      expect(Object.keys(d.rows[0]).sort()).toEqual([
        'client_count', 'created_at', 'id', 'logo_url', 'member_count', 'name', 'owner_name',
        'project_count', 'storage_bytes', 'task_count', 'tasks_done']);
    }],
    ['platform_users', { p_search: null, p_limit: 2, p_offset: 0 }, (d) => {
      expect(d.rows).toHaveLength(2);
      expect(d.total).toBeGreaterThan(2);
      expect(Object.keys(d.rows[0]).sort()).toEqual([
        'avatar_url', 'created_at', 'email', 'files_uploaded', 'full_name', 'id', 'last_sign_in_at',
        'memberships', 'storage_used', 'tasks_assigned', 'tasks_completed', 'total_projects']);
    }],
    ['get_platform_logs', { p_limit: 5, p_offset: 0, p_user_search: null, p_action: null }, (d) => {
      expect(d.rows.length).toBeLessThanOrEqual(5);
      expect(d.rows[0]).toHaveProperty('user_email');
      expect(d.rows[0]).toHaveProperty('details');
    }],
    ['get_all_platform_logs', { before_ts: '2000-01-01T00:00:00Z' }, (d) => expect(d).toEqual([])],
    ['get_platform_logs_stats', {}, (d) => expect(d.total_events).toBeGreaterThan(0)],
    ['get_monthly_reports', {}, (d) => expect(Array.isArray(d)).toBe(true)],
    ['platform_end_view', {}, (d) => expect(d).toBeNull()],
  ];

  it.each(calls)('%s answers the administrator and refuses a member', async (name, args, check) => {
    const ok = await root.rpc(name, args);
    expect(ok.error).toBeNull();
    check(ok.data);
    const refused = await member.sb.rpc(name, args);
    expect(refused.error?.code).toBe('42501');
    expect(refused.data).toBeNull();
  });

  it('resolves a name for the administrator only and changes a member\'s role with its capabilities', async () => {
    expect((await root.rpc('resolve_uuid_name', { target_id: cid })).data).toBe('Consola Pruebas');
    expect((await member.sb.rpc('resolve_uuid_name', { target_id: cid })).error?.code).toBe('42501');

    const other = await signedIn('consola-otro');
    sql(`insert into public.memberships (user_id, company_id, role) values (:'u', :'c', 'member')`,
      { u: other.user.id, c: cid });
    const change = await root.rpc('platform_update_role', { company_id: cid, target_user_id: other.user.id, new_role: 'admin' });
    expect(change.error).toBeNull();
    const can = await other.sb.rpc('has_capability', { cid, capability: 'members.invite' });
    expect(can.data).toBe(true);
    const refused = await member.sb.rpc('platform_update_role', { company_id: cid, target_user_id: other.user.id, new_role: 'client' });
    expect(refused.error?.code).toBe('42501');
  });

  it('a sign-in writes a LOGIN entry without any secret', async () => {
    const c = client();
    await c.auth.signInWithPassword({ email: member.email, password: member.password });
    const { data } = await root.rpc('get_platform_logs', { p_limit: 1, p_offset: 0, p_user_search: member.email, p_action: 'LOGIN' });
    expect(data.rows[0]).toMatchObject({ action: 'LOGIN', user_email: member.email });
    expect(JSON.stringify(data.rows[0])).not.toContain(member.password);
  });

  it('begins and ends a view: the administrator reads that workspace, only while it is open', async () => {
    const count = async () => (await root.from('companies').select('id').eq('id', cid)).data.length;
    expect(await count()).toBe(0);
    const begun = await root.rpc('platform_begin_view', { user_id: member.user.id, company_id: cid });
    expect(begun.error).toBeNull();
    expect(await count()).toBe(1);
    const write = await root.from('companies').update({ name: 'Cambiado' }).eq('id', cid).select('id');
    expect(write.data).toEqual([]);
    await root.rpc('platform_end_view');
    expect(await count()).toBe(0);
    expect((await member.sb.rpc('platform_begin_view', { user_id: member.user.id, company_id: cid })).error?.code).toBe('42501');
  });
});

describe('backups', () => {
  it('are signed for the administrator only, never served publicly, and read with the administrator\'s session', async () => {
    const refused = await member.sb.functions.invoke('r2-sign-upload', { body: { scope: 'user', fileName: 'a.csv', folder: 'backups' } });
    expect(refused.error?.context?.status).toBe(403);

    const { data: signed, error } = await root.functions.invoke('r2-sign-upload', {
      body: { scope: 'user', fileName: 'vemra_audit_2024-01_1.csv', folder: 'backups' },
    });
    expect(error).toBeNull();
    expect(signed.key).toMatch(new RegExp(`^${await rootId()}/backups/`));
    expect((await fetch(signed.uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'text/csv' }, body: 'a,b\n' })).status).toBe(200);

    expect((await fetch(signed.publicUrl)).status).toBe(404);
    const token = (await root.auth.getSession()).data.session.access_token;
    const got = await raw(`/storage/v1/backup/${signed.key}`, { headers: { Authorization: `Bearer ${token}` } });
    expect(got.status).toBe(200);
    expect(await got.text()).toBe('a,b\n');
    const memberToken = member.session.access_token;
    const foreign = await raw(`/storage/v1/backup/${signed.key}`, { headers: { Authorization: `Bearer ${memberToken}` } });
    expect(foreign.status).toBe(404);
  });

  it('the archive commit takes only the administrator\'s own backup and a matching count', async () => {
    const id = await rootId();
    const base = `${url}/storage/v1/public/`;
    const args = { s_bytes: 4, c_count: 0, rep_month: '2000-01', cutoff: '2000-01-01T00:00:00Z' };
    const foreign = await root.rpc('commit_platform_archive', { ...args, f_url: base + backupKey(member.user.id) });
    expect(foreign.error?.code).toBe('42501');
    const none = await root.rpc('commit_platform_archive', { ...args, f_url: base + backupKey(id) });
    expect(none.data).toMatchObject({ success: false, archived_count: 0 });
    const byMember = await member.sb.rpc('commit_platform_archive', { ...args, f_url: base + backupKey(member.user.id) });
    expect(byMember.error?.code).toBe('42501');
  });
});
