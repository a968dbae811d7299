// The realtime change feed through the official client: postgres_changes subscriptions see
// inserts, updates and deletes of the rows their row rules let them read, and nothing else.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { client, key, ownGateway, signedIn, signToken, sql, url } from './helpers.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(check, ms = 2000) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (check()) return true;
    await sleep(10);
  }
  return check();
}

// Subscribes and resolves once the server confirmed the join; events land in `events`.
async function follow(sb, topic, bindings) {
  const events = [];
  let channel = sb.channel(topic);
  for (const b of bindings) {
    channel = channel.on('postgres_changes', { schema: 'public', ...b }, (p) => events.push({ at: Date.now(), ...p }));
  }
  const statuses = [];
  await new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      statuses.push(status);
      if (status === 'SUBSCRIBED') resolve();
      if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
    });
  });
  return { channel, events, statuses };
}

async function workspace(tag) {
  const owner = await signedIn(tag);
  const { data, error } = await owner.sb.from('companies').insert({ name: `Espacio ${tag}` }).select('id').single();
  if (error) throw error;
  return { owner, cid: data.id };
}

function addMember(cid, userId, role = 'member') {
  sql(`insert into public.memberships (user_id, company_id, role) values (:'u', :'c', :'r')`, { u: userId, c: cid, r: role });
}

function fileRow(cid, extra = {}) {
  const k = `${cid}/system/${randomUUID()}.png`;
  return { company_id: cid, kind: 'file', r2_key: k, public_url: `https://cdn.example/${k}`, file_name: 'foto.png', size_bytes: 10, ...extra };
}

let alfa; // workspace with its owner
let member; // a member of alfa
let beta; // another workspace

beforeAll(async () => {
  [alfa, beta, member] = await Promise.all([workspace('rt-alfa'), workspace('rt-beta'), signedIn('rt-miembro')]);
  addMember(alfa.cid, member.user.id);
});

afterAll(async () => {
  for (const who of [alfa.owner, beta.owner, member]) await who.sb.removeAllChannels();
});

describe('postgres_changes', () => {
  it('delivers insert, update and delete within a second, to members only', async () => {
    const mine = await follow(member.sb, `files:${alfa.cid}`, [{ event: '*', table: 'files' }]);
    const theirs = await follow(beta.owner.sb, 'files:all', [{ event: '*', table: 'files' }]);
    const spying = await follow(beta.owner.sb, `files:${alfa.cid}`, [{ event: '*', table: 'files', filter: `company_id=eq.${alfa.cid}` }]);

    const row = fileRow(alfa.cid);
    let t = Date.now();
    const { data, error } = await alfa.owner.sb.from('files').insert(row).select('id').single();
    expect(error).toBeNull();
    expect(await waitFor(() => mine.events.length === 1, 1000)).toBe(true);
    expect(mine.events[0].at - t).toBeLessThan(1000);
    const inserted = mine.events[0];
    expect(inserted).toMatchObject({ eventType: 'INSERT', schema: 'public', table: 'files' });
    expect(inserted.new).toMatchObject({ id: data.id, r2_key: row.r2_key, size_bytes: 10, deleted_at: null });
    expect(Date.parse(inserted.commit_timestamp)).toBeGreaterThan(t - 5000);

    t = Date.now();
    await alfa.owner.sb.from('files').update({ file_name: 'renombrada.png' }).eq('id', data.id);
    expect(await waitFor(() => mine.events.length === 2, 1000)).toBe(true);
    expect(mine.events[1]).toMatchObject({ eventType: 'UPDATE', new: { file_name: 'renombrada.png' }, old: { file_name: 'foto.png' } });

    const { error: delError } = await alfa.owner.sb.functions.invoke('r2-delete', { body: { companyId: alfa.cid, key: row.r2_key } });
    expect(delError).toBeNull();
    expect(await waitFor(() => mine.events.length === 3, 1000)).toBe(true);
    expect(mine.events[2]).toMatchObject({ eventType: 'DELETE', old: { id: data.id, r2_key: row.r2_key } });
    expect(mine.events[2].at - t).toBeLessThan(2000);

    // Beta saw the whole time nothing of Alfa, filtered or not.
    await sleep(200);
    expect(theirs.events).toEqual([]);
    expect(spying.events).toEqual([]);
    for (const f of [mine, theirs, spying]) await member.sb.removeChannel(f.channel);
  });

  it('applies the row filter and the event kind of each binding', async () => {
    const taskA = randomUUID();
    const taskB = randomUUID();
    const f = await follow(member.sb, `tarea:${taskA}`, [
      { event: '*', table: 'files', filter: `task_id=eq.${taskA}` },
      { event: 'INSERT', table: 'files', filter: `task_id=in.(${taskB})` },
    ]);
    const a = fileRow(alfa.cid, { task_id: taskA });
    const b = fileRow(alfa.cid, { task_id: taskB });
    const other = fileRow(alfa.cid, { task_id: randomUUID() });
    await alfa.owner.sb.from('files').insert([a, b, other]);
    await alfa.owner.sb.from('files').update({ file_name: 'x.png' }).in('r2_key', [a.r2_key, b.r2_key]);
    expect(await waitFor(() => f.events.length >= 3, 3000)).toBe(true);
    await sleep(200);
    const seen = f.events.map((e) => [e.eventType, (e.new.task_id ?? e.old.task_id) === taskA ? 'A' : 'B']);
    expect(seen).toEqual([['INSERT', 'A'], ['INSERT', 'B'], ['UPDATE', 'A']]);
    await member.sb.removeChannel(f.channel);
  });

  it('refuses tables off the feed and filters it cannot serve', async () => {
    for (const binding of [
      { event: '*', table: 'memberships' },
      { event: '*', table: 'files', filter: 'nope=eq.1' },
      { event: '*', table: 'files', filter: 'task_id=like.1' },
    ]) {
      await expect(follow(member.sb, `mal:${randomUUID()}`, [binding])).rejects.toThrow(/subscribe|column|operator/);
    }
    await member.sb.removeAllChannels();
  });
});

describe('access tokens', () => {
  const tokenFor = (userId, seconds) => {
    const now = Math.floor(Date.now() / 1000);
    return signToken({ sub: userId, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + seconds });
  };

  it('a refreshed token keeps the channel; an expired one ends it', async () => {
    const kept = client();
    const lapsed = client();
    await kept.realtime.setAuth(tokenFor(member.user.id, 2));
    await lapsed.realtime.setAuth(tokenFor(member.user.id, 2));
    const a = await follow(kept, 'files:kept', [{ event: 'INSERT', table: 'files' }]);
    const b = await follow(lapsed, 'files:lapsed', [{ event: 'INSERT', table: 'files' }]);
    // Before the first token runs out, the client hands the channel a fresh one.
    await kept.realtime.setAuth(tokenFor(member.user.id, 3600));
    await sleep(3200);
    expect(b.statuses).toContain('CLOSED');

    await alfa.owner.sb.from('files').insert(fileRow(alfa.cid));
    expect(await waitFor(() => a.events.length === 1, 1000)).toBe(true);
    await sleep(200);
    expect(b.events).toEqual([]);
    await kept.removeAllChannels();
    await lapsed.removeAllChannels();
  });

  it('the session refresh of the client library reaches the channel', async () => {
    const f = await follow(member.sb, 'files:refresh', [{ event: 'INSERT', table: 'files' }]);
    const { data, error } = await member.sb.auth.refreshSession();
    expect(error).toBeNull();
    await sleep(100);
    expect(member.sb.realtime.accessTokenValue).toBe(data.session.access_token);
    await alfa.owner.sb.from('files').insert(fileRow(alfa.cid));
    expect(await waitFor(() => f.events.length === 1, 1000)).toBe(true);
    await member.sb.removeChannel(f.channel);
  });

  it('a forged token joins nothing', async () => {
    const sb = client();
    await sb.realtime.setAuth(`${tokenFor(member.user.id, 60).slice(0, -4)}AAAA`);
    await expect(follow(sb, 'files:forged', [{ event: '*', table: 'files' }])).rejects.toThrow(/signature|JWT/);
    await sb.removeAllChannels();
  });
});

describe('connections', () => {
  it('a client that stops reading holds up nobody else', async () => {
    const raw = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`);
    await new Promise((r) => raw.on('open', r));
    const token = member.session.access_token;
    raw.send(JSON.stringify(['1', '1', 'realtime:lento', 'phx_join', {
      access_token: token, config: { postgres_changes: [{ event: '*', schema: 'public', table: 'files' }] },
    }]));
    await new Promise((r) => raw.once('message', r));
    raw._socket.pause(); // never reads again

    // Enough changes to fill the paused client's socket buffers several megabytes over.
    const f = await follow(alfa.owner.sb, 'files:rapido', [{ event: 'INSERT', table: 'files' }]);
    const name = 'n'.repeat(1000);
    const wide = (i) => {
      const r = fileRow(alfa.cid, { file_name: name });
      return { ...r, public_url: `https://cdn.example/${'p'.repeat(1900)}/${i}` };
    };
    for (let batch = 0; batch < 8; batch++) {
      const { error } = await alfa.owner.sb.from('files').insert(Array.from({ length: 250 }, (_, i) => wide(batch * 250 + i)));
      expect(error).toBeNull();
    }
    expect(await waitFor(() => f.events.length === 2000, 15000)).toBe(true);
    const t = Date.now();
    await alfa.owner.sb.from('files').insert(fileRow(alfa.cid, { file_name: 'ultima.png' }));
    expect(await waitFor(() => f.events.some((e) => e.new.file_name === 'ultima.png'), 1000)).toBe(true);
    expect(Date.now() - t).toBeLessThan(1000);
    raw.terminate();
    await alfa.owner.sb.removeChannel(f.channel);
  }, 30000);

  it('survives a gateway restart through the client\'s own reconnection', async () => {
    const gateway = await ownGateway();
    try {
      const sb = client(gateway.url);
      await sb.auth.setSession(member.session);
      const f = await follow(sb, 'files:reinicio', [{ event: 'INSERT', table: 'files' }]);
      await gateway.restart();
      // The client reconnects on its own (after 1 s, then 2 s) and joins the channel again.
      await sleep(1500);
      const row = fileRow(alfa.cid);
      let delivered = false;
      for (let i = 0; i < 8 && !delivered; i++) {
        await alfa.owner.sb.from('files').insert({ ...row, r2_key: `${row.r2_key}.${i}` });
        delivered = await waitFor(() => f.events.length > 0, 700);
      }
      expect(delivered).toBe(true);
      await sb.removeAllChannels();
    } finally {
      await gateway.stop();
    }
  }, 20000);
});
