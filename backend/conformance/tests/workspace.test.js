// The workspace calls of the session, permissions, onboarding and settings screens, as the
// interface writes them, against the product schema through the gateway.
import { beforeAll, describe, expect, it } from 'vitest';
import { randomUUID } from 'node:crypto';
import { client, demoUsers, signedIn, sql } from './helpers.js';

const signIn = async ({ email, password }) => {
  const sb = client();
  const { data, error } = await sb.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return { sb, user: data.user };
};

let owner;
let admin;
let member;
let cid;

beforeAll(async () => {
  const demo = demoUsers();
  [owner, admin, member] = await Promise.all([signIn(demo.owner), signIn(demo.admin), signIn(demo.member)]);
  const { data } = await owner.sb.from('companies').select('id').eq('name', 'Estudio Demo').single();
  cid = data.id;
});

describe('reads answered side by side', () => {
  // Reads of many callers travel together over the gateway's database connections; each must
  // still run as its own caller, and one that fails must not disturb the others.
  it('answers every caller with their own rows, whatever runs beside them', async () => {
    const other = await signedIn('lado');
    const made = await other.sb.from('companies').insert({ name: `Espacio ${randomUUID().slice(0, 8)}` }).select('id').single();
    expect(made.error).toBeNull();
    const anon = client();
    const ids = (res) => {
      if (res.error) throw new Error(JSON.stringify(res.error));
      return res.data.map((c) => c.id);
    };
    const rounds = Array.from({ length: 25 }, () => [
      member.sb.from('companies').select('id').then((r) => expect(ids(r)).toEqual([cid])),
      other.sb.from('companies').select('id').then((r) => expect(ids(r)).toEqual([made.data.id])),
      anon.from('companies').select('id').then((r) => expect(r.error?.code).toBe('42501')),
      member.sb.from('companies').select('id').eq('id', 'no-es-un-uuid')
        .then((r) => expect(r.error?.code).toBe('22P02')),
      other.sb.from('memberships').select('role').eq('company_id', cid)
        .then((r) => expect(ids({ ...r, data: r.data?.map(() => ({ id: 'visible' })) })).toEqual([])),
    ]);
    await Promise.all(rounds.flat());
  });
});

describe('session and permissions reads', () => {
  it('reads the active memberships with their workspace', async () => {
    const { data, error } = await member.sb.from('memberships')
      .select('company_id, role, companies(id, name, logo_url)')
      .eq('user_id', member.user.id).eq('is_active', true);
    expect(error).toBeNull();
    expect(data).toEqual([{ company_id: cid, role: 'member', companies: { id: cid, name: 'Estudio Demo', logo_url: null } }]);
  });

  it('reads the profile, the role with its permissions, and the workspace', async () => {
    const profile = await owner.sb.from('profiles').select('full_name, avatar_url').eq('id', owner.user.id).maybeSingle();
    expect(profile.data).toEqual({ full_name: 'Paula Propietaria', avatar_url: null });
    const role = await admin.sb.from('memberships').select('roles(key, name, rank, permissions)')
      .eq('company_id', cid).eq('user_id', admin.user.id).maybeSingle();
    expect(role.data.roles).toMatchObject({ key: 'admin', name: 'Administrador' });
    expect(role.data.roles.permissions['roles.manage']).toBe(true);
    const company = await member.sb.from('companies').select('name, logo_url').eq('id', cid).maybeSingle();
    expect(company.data).toEqual({ name: 'Estudio Demo', logo_url: null });
  });

  it('reads the team: member profiles, roles by rank and the procedure with e-mails', async () => {
    const ids = await member.sb.from('memberships').select('user_id').eq('company_id', cid);
    const profiles = await member.sb.from('profiles').select('id, full_name, avatar_url').in('id', ids.data.map((m) => m.user_id));
    expect(profiles.data.map((p) => p.full_name).sort()).toEqual(
      ['Andrés Administrador', 'Bruno Baja', 'Diego Diseño', 'Marta Miembro', 'Paula Propietaria', null]);
    const roles = await member.sb.from('roles')
      .select('id, company_id, key, name, description, color, icon, is_system, rank, permissions')
      .eq('company_id', cid).order('rank', { ascending: false });
    expect(roles.data.map((r) => r.key)).toEqual(['owner', 'admin', 'member', 'custom_demodiseno', 'client']);
    const team = await member.sb.rpc('get_team_members_with_emails', { cid });
    expect(team.error).toBeNull();
    expect(team.data.map((t) => t.email).sort()).toEqual([
      'admin@vemra.test', 'antes@vemra.test', 'diseno@vemra.test', 'invitada@vemra.test', 'miembro@vemra.test',
      'propietaria@vemra.test']);
    expect(team.data.find((t) => t.role_key === 'owner').last_sign_in_at).toBeTruthy();
  });
});

describe('workspaces of their own', () => {
  it('lists every membership with workspace and role joined through the composite role key', async () => {
    const { sb, user, email } = await signedIn('espacios');
    const own = await sb.from('companies').insert({ name: 'Propio' }).select('id').single();
    expect(own.error).toBeNull();
    const invited = await owner.sb.functions.invoke('invite-member', { body: { email, company_id: cid, role_id: null } });
    expect(invited.error).toBeNull();
    const select = 'company_id, role, is_active, companies(id, name, logo_url), roles(name, color, icon)';
    const both = await sb.from('memberships').select(select).eq('user_id', user.id).order('created_at');
    expect(both.error).toBeNull();
    expect(both.data).toEqual([
      { company_id: own.data.id, role: 'owner', is_active: true, companies: { id: own.data.id, name: 'Propio', logo_url: null },
        roles: { name: 'Propietario', color: '#0F766E', icon: 'crown' } },
      { company_id: cid, role: 'member', is_active: true, companies: { id: cid, name: 'Estudio Demo', logo_url: null },
        roles: { name: 'Miembro', color: '#2563EB', icon: 'user' } },
    ]);
    // Revoked: the membership stays listed, its workspace and role no longer readable.
    const revoked = await owner.sb.from('memberships').update({ is_active: false })
      .eq('company_id', cid).eq('user_id', user.id).select('id');
    expect(revoked.data).toHaveLength(1);
    const after = await sb.from('memberships').select(select).eq('user_id', user.id).eq('company_id', cid);
    expect(after.data).toEqual([{ company_id: cid, role: 'member', is_active: false, companies: null, roles: null }]);
  });

  it('onboarding: the caller becomes owner whatever created_by says, and sees only their workspaces', async () => {
    const { sb, user } = await signedIn('onboarding', { full_name: 'Olga Nueva' });
    const existing = await sb.from('profiles').select('id').eq('id', user.id).maybeSingle();
    expect(existing.data.id).toBe(user.id);
    expect((await sb.from('profiles').update({ full_name: 'Olga' }).eq('id', user.id)).error).toBeNull();
    expect((await sb.from('profiles').upsert({ id: user.id, full_name: 'Olga N.' })).error).toBeNull();

    const id = randomUUID();
    const created = await sb.from('companies').insert({ id, name: 'Espacio de Olga', created_by: owner.user.id });
    expect(created.error).toBeNull();
    const mine = await sb.from('memberships').select('company_id, role, companies(id, name, logo_url)')
      .eq('user_id', user.id).eq('is_active', true);
    expect(mine.data).toEqual([{ company_id: id, role: 'owner', companies: { id, name: 'Espacio de Olga', logo_url: null } }]);
    const company = await sb.from('companies').select('created_by').eq('id', id).single();
    expect(company.data.created_by).toBe(user.id);
    const roles = await sb.from('roles').select('key').eq('company_id', id);
    expect(roles.data.map((r) => r.key)).toContain('owner');

    // Another workspace's rows are invisible, and so are its people.
    expect((await sb.from('companies').select('id').eq('id', cid)).data).toEqual([]);
    expect((await sb.rpc('get_team_members_with_emails', { cid })).error.code).toBe('42501');
    expect((await owner.sb.from('companies').select('id').eq('id', id)).data).toEqual([]);

    // Creating from settings returns the new id.
    const second = await sb.from('companies').insert({ name: 'Segundo', created_by: user.id }).select('id').single();
    expect(second.error).toBeNull();
    expect((await sb.from('companies').update({ name: 'Segundo bis' }).eq('id', second.data.id)).error).toBeNull();
    const del = await sb.from('companies').delete().eq('id', second.data.id);
    expect(del.error).toBeNull();
    expect((await sb.from('companies').select('id').eq('id', second.data.id)).data).toEqual([]);
  });

  it('joins a workspace only through a pending invitation', async () => {
    const { sb, user } = await signedIn('invitada');
    const uninvited = await sb.from('memberships').insert({ user_id: user.id, company_id: cid, role: 'member', role_id: null });
    expect(uninvited.error).not.toBeNull();
    sql(`insert into public.invitations (company_id, user_id) values (:'cid', :'uid')`, { cid, uid: user.id });
    const found = await sb.from('memberships').select('id').eq('company_id', cid).eq('user_id', user.id).maybeSingle();
    expect(found.data).toBeNull();
    const joined = await sb.from('memberships').insert({ user_id: user.id, company_id: cid, role: 'member', role_id: null });
    expect(joined.error).toBeNull();
    const mine = await sb.from('memberships').select('role, companies(name)').eq('user_id', user.id).eq('is_active', true);
    expect(mine.data).toEqual([{ role: 'member', companies: { name: 'Estudio Demo' } }]);
  });
});

describe('roles and members', () => {
  it('creates, edits and deletes a custom role; system roles stay', async () => {
    const key = `custom_${Date.now().toString(36)}abcd`;
    const cols = 'id, company_id, key, name, description, color, icon, is_system, rank, permissions';
    const made = await admin.sb.from('roles').insert({
      company_id: cid, key, name: 'Edición', description: null, color: '#64748B', icon: 'shield-check',
      is_system: false, rank: 30, permissions: { 'projects.view': true },
    }).select(cols).single();
    expect(made.error).toBeNull();
    expect(made.data).toMatchObject({ key, name: 'Edición', rank: 30, is_system: false });
    expect((await admin.sb.from('roles').update({ name: 'Edición 2' }).eq('id', made.data.id)).error).toBeNull();
    const denied = await member.sb.from('roles').update({ name: 'Mío' }).eq('id', made.data.id).select('id');
    expect(denied.error ?? denied.data.length === 0).toBeTruthy();
    expect((await admin.sb.from('roles').delete().eq('id', made.data.id)).error).toBeNull();

    const system = await admin.sb.from('roles').select('id').eq('company_id', cid).eq('key', 'member').single();
    const delSystem = await admin.sb.from('roles').delete().eq('id', system.data.id);
    expect(delSystem.error.code).toBe('42501');
    expect(delSystem.status).toBe(403);
  });

  it('changes a role and revokes access only within the rank rule', async () => {
    const { sb: newcomerSb, user } = await signedIn('rango');
    sql(`insert into public.invitations (company_id, user_id) values (:'cid', :'uid')`, { cid, uid: user.id });
    await newcomerSb.from('memberships').insert({ user_id: user.id, company_id: cid, role: 'member', role_id: null });

    const clientRole = await admin.sb.from('roles').select('id').eq('company_id', cid).eq('key', 'client').single();
    const changed = await admin.sb.from('memberships').update({ role_id: clientRole.data.id }).eq('company_id', cid).eq('user_id', user.id);
    expect(changed.error).toBeNull();
    const now = await admin.sb.from('memberships').select('role').eq('company_id', cid).eq('user_id', user.id).single();
    expect(now.data.role).toBe('client');

    const ownerRole = await admin.sb.from('roles').select('id').eq('company_id', cid).eq('key', 'owner').single();
    const toOwner = await admin.sb.from('memberships').update({ role_id: ownerRole.data.id }).eq('company_id', cid).eq('user_id', user.id);
    expect(toOwner.error.code).toBe('42501');
    const onOwner = await admin.sb.from('memberships').update({ is_active: false }).eq('company_id', cid).eq('user_id', owner.user.id);
    expect(onOwner.error.code).toBe('42501');
    const byMember = await member.sb.from('memberships').update({ is_active: false }).eq('company_id', cid).eq('user_id', user.id);
    expect(byMember.error.code).toBe('42501');

    expect((await admin.sb.from('memberships').update({ is_active: false }).eq('company_id', cid).eq('user_id', user.id)).error).toBeNull();
    expect((await newcomerSb.from('memberships').select('company_id').eq('user_id', user.id).eq('is_active', true)).data).toEqual([]);
    expect((await newcomerSb.from('companies').select('id').eq('id', cid)).data).toEqual([]);
    expect((await admin.sb.from('memberships').update({ is_active: true }).eq('company_id', cid).eq('user_id', user.id)).error).toBeNull();
  });
});
