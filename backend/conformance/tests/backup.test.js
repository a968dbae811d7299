// scripts/backend backup and restore: an archive of the running shared backend, restored into
// a data folder of its own and started there, serves the same rows, sign-ins and objects.
import { randomBytes, randomUUID } from 'node:crypto';
import { chmodSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backend, client, freePort, key, signedIn } from './helpers.js';

const work = mkdtempSync(join(tmpdir(), 'vemra-backup-test-'));
chmodSync(work, 0o711); // the cluster's owner (another user when run as root) goes through it
const restoredDir = join(work, 'restored');
const archive = join(work, 'copia.tar.gz');

let owner;
let cid;
let object;
let bytes;

beforeAll(async () => {
  owner = await signedIn('copia');
  const { data, error } = await owner.sb.from('companies').insert({ name: 'Copia de seguridad' }).select('id').single();
  if (error) throw error;
  cid = data.id;
  const signed = await owner.sb.functions.invoke('r2-sign-upload', {
    body: { companyId: cid, fileName: 'foto.png', folder: 'system' },
  });
  if (signed.error) throw signed.error;
  object = signed.data;
  bytes = randomBytes(50_000);
  const put = await fetch(object.uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'image/png' }, body: bytes });
  expect(put.status).toBe(200);
});

afterAll(async () => {
  await backend(['stop'], restoredDir);
  rmSync(work, { recursive: true, force: true });
});

describe('backup and restore', () => {
  it('restores into a stopped backend that then serves the same data', async () => {
    const made = await backend(['backup', archive], process.env.VEMRA_DATA_DIR);
    expect(made.code, made.stderr).toBe(0);

    const restored = await backend(['restore', archive], restoredDir);
    expect(restored.code, restored.stderr).toBe(0);
    // A backend is there now: a second restore is refused unless forced.
    const again = await backend(['restore', archive], restoredDir);
    expect(again.code).toBe(1);
    expect(again.stderr).toMatch(/--force/);
    const forced = await backend(['restore', archive, '--force'], restoredDir);
    expect(forced.code, forced.stderr).toBe(0);

    const started = await backend(['start'], restoredDir, { VEMRA_BACKEND_PORT: String(await freePort()) });
    expect(started.code, started.stderr).toBe(0);
    const base = /^url: (.*)$/m.exec(started.stdout)[1];
    // The same secrets: the interface's key and the accounts' passwords still work.
    expect(/^publishable_key: (.*)$/m.exec(started.stdout)[1]).toBe(key);
    const sb = client(base);
    const signIn = await sb.auth.signInWithPassword({ email: owner.email, password: owner.password });
    expect(signIn.error).toBeNull();

    const read = (c) => c.from('companies').select('id,name,roles(key)').eq('id', cid).order('key', { referencedTable: 'roles' }).single();
    const [before, after] = await Promise.all([read(owner.sb), read(sb)]);
    expect(after.error).toBeNull();
    expect(after.data).toEqual(before.data);

    const publicPath = new URL(object.publicUrl).pathname;
    const got = await fetch(base + publicPath);
    expect(got.status).toBe(200);
    expect(Buffer.from(await got.arrayBuffer()).equals(bytes)).toBe(true);
    // Restored, then written to: the restored backend goes on by itself.
    const write = await sb.from('companies').insert({ name: `Después ${randomUUID()}` }).select('id');
    expect(write.error).toBeNull();
  }, 180000);
});
