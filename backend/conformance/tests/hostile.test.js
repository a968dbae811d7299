// Requests built to hurt the gateway: each gets a clear 4xx (or 429), and the gateway keeps
// serving everybody else.
import { randomUUID } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';
import { key, raw, signedIn, sql } from './helpers.js';

let me;

beforeAll(async () => {
  me = await signedIn('hostil');
  // About 10 MB of rows, past the 8 MiB result limit scripts/test-conformance sets.
  sql(`create or replace view public.conf_wide as
         select g as id, repeat('x', 10000) as pad from generate_series(1, 1000) g;
       grant select on public.conf_wide to authenticated`);
});

const auth = () => ({ Authorization: `Bearer ${me.session.access_token}`, apikey: key });

async function post(path, body, headers = {}) {
  const res = await raw(path, {
    method: 'POST',
    headers: { ...auth(), 'Content-Type': 'application/json', ...headers },
    body,
  });
  return { status: res.status, body: await res.json().catch(() => null) };
}

describe('hostile request bodies and queries', () => {
  it('refuses bodies that are not sound JSON with 400, and still serves', async () => {
    const deep = '['.repeat(100000) + ']'.repeat(100000);
    const cases = [
      ['/rest/v1/conf_teams', deep],
      ['/rest/v1/conf_teams', Buffer.from('{"name":"\xff\xfe"}', 'latin1')],
      ['/rest/v1/conf_teams', `{"name":${'{"a":'.repeat(70)}1${'}'.repeat(70)}}`],
      ['/auth/v1/token?grant_type=password', deep],
      ['/functions/v1/invite-member', deep],
    ];
    for (const [path, body] of cases) {
      const res = await post(path, body);
      expect(res.status, path).toBe(400);
    }
    // The parse failure is named as such by the query protocol.
    expect((await post(cases[1][0], cases[1][1])).body.code).toBe('PGRST102');
    const ok = await me.sb.from('conf_teams').insert({ name: `sigue-${randomUUID()}` }).select('id');
    expect(ok.error).toBeNull();
  });

  it('refuses huge select lists and filter lists with 400', async () => {
    const columns = Array.from({ length: 600 }, () => 'id').join(',');
    const filters = Array.from({ length: 301 }, (_, i) => `id=neq.${i}`).join('&');
    const tree = `or=(${Array.from({ length: 600 }, (_, i) => `id.eq.${i}`).join(',')})`;
    for (const query of [`select=${columns}`, filters, tree]) {
      const res = await raw(`/rest/v1/conf_people?${query}`, { headers: auth() });
      expect(res.status, query.slice(0, 30)).toBe(400);
      expect((await res.json()).code).toBe('PGRST100');
    }
  });

  it('stops a read whose result passes the limit, with a clear error', async () => {
    const big = await me.sb.from('conf_wide').select('id,pad');
    expect(big.status).toBe(400);
    expect(big.error.code).toBe('54000');
    expect(big.error.message).toMatch(/larger than \d+ bytes/);
    const page = await me.sb.from('conf_wide').select('id,pad').order('id').range(0, 99);
    expect(page.error).toBeNull();
    expect(page.data.map((r) => r.id)).toEqual(Array.from({ length: 100 }, (_, i) => i + 1));
    const csv = await me.sb.from('conf_wide').select('id,pad').csv();
    expect(csv.error?.code).toBe('54000');
  });
});

describe('invitations per caller', () => {
  it('an inviter past the limit is refused with 429, and no other inviter is', async () => {
    const { data, error } = await me.sb.from('companies').insert({ name: 'Invitadora' }).select('id').single();
    if (error) throw error;
    const invite = (i) => me.sb.functions.invoke('invite-member', {
      body: { email: `inv${i}-${randomUUID().slice(0, 8)}@pruebas.vemra.test`, company_id: data.id, role_id: null },
    });
    const answers = [];
    for (let i = 0; i < 51; i++) answers.push(await invite(i));
    expect(answers.slice(0, 50).map((a) => a.error)).toEqual(Array(50).fill(null));
    const refused = answers[50].error.context;
    expect(refused.status).toBe(429);
    expect((await refused.json()).error).toMatch(/invitaciones/);
    // Another inviter is not affected.
    const other = await signedIn('hostil-otra');
    const own = await other.sb.from('companies').insert({ name: 'Otra' }).select('id').single();
    const res = await other.sb.functions.invoke('invite-member', {
      body: { email: `otra-${randomUUID().slice(0, 8)}@pruebas.vemra.test`, company_id: own.data.id, role_id: null },
    });
    expect(res.error).toBeNull();
  }, 60000);
});
