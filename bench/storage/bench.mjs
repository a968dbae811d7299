// See ./run. Each figure is the median of a few rounds; the disk copy writes the same bytes to
// the same file system the store uses (the backend's data folder).
import { execFileSync } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { copyFileSync, readFileSync, rmSync, writeFileSync } from 'node:fs';

const SIZE = 50 * 1024 * 1024;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const { BENCH_URL: url, BENCH_KEY: key, BENCH_TMP: tmp, VEMRA_DATA_DIR: data } = process.env;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
async function timed(fn) {
  const t = performance.now();
  await fn();
  return performance.now() - t;
}

function psql(text) {
  const cluster = process.env.BENCH_CLUSTER;
  return execFileSync('psql', ['-X', '-qAt', '-v', 'ON_ERROR_STOP=1'], {
    input: text,
    encoding: 'utf8',
    env: {
      ...process.env, PGHOST: '127.0.0.1', PGPORT: readFileSync(`${cluster}/port`, 'utf8').trim(), PGUSER: 'postgres',
      PGPASSWORD: readFileSync(`${cluster}/superuser.pw`, 'utf8').trim(), PGDATABASE: 'vemra',
    },
  }).trim();
}

// The owner of a new workspace, made in the database, with a token signed with the backend's
// own key.
const userId = psql(`insert into auth.users (email, email_confirmed_at)
  values ('banco-${randomBytes(4).toString('hex')}@pruebas.vemra.test', now()) returning id`);
const companyId = psql(`insert into public.companies (name, created_by) values ('Banco almacenamiento', '${userId}') returning id`);
const secret = readFileSync(`${data}/secrets/jwt_secret`, 'utf8').trim();
const now = Math.floor(Date.now() / 1000);
const part = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
const input = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub: userId, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 })}`;
const token = `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
const headers = { apikey: key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };

const bytes = randomBytes(SIZE);
const source = `${tmp}/source.bin`;
writeFileSync(source, bytes);

const copies = [];
const puts = [];
const gets = [];
for (let i = 0; i < ROUNDS; i++) {
  copies.push(await timed(() => copyFileSync(source, `${data}/copy.bin`)));
  rmSync(`${data}/copy.bin`);

  const signed = await (await fetch(`${url}/functions/v1/r2-sign-upload`, {
    method: 'POST', headers, body: JSON.stringify({ companyId, fileName: 'grande.bin', folder: 'system' }),
  })).json();
  puts.push(await timed(async () => {
    const res = await fetch(signed.uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'application/octet-stream' }, body: bytes });
    if (res.status !== 200) throw new Error(`upload answered ${res.status}`);
  }));
  let got;
  gets.push(await timed(async () => {
    got = Buffer.from(await (await fetch(signed.publicUrl)).arrayBuffer());
  }));
  if (!got.equals(bytes)) throw new Error('the download differs from the upload');
}

const copy = median(copies);
const put = median(puts);
const get = median(gets);
console.log(`storage_disk_copy_50mb: ${copy.toFixed(1)} ms`);
console.log(`storage_put_50mb: ${put.toFixed(1)} ms`);
console.log(`storage_get_50mb: ${get.toFixed(1)} ms`);
console.log(`storage_put_vs_disk_copy: ${(put / copy).toFixed(2)} x`);
console.log(`storage_get_vs_disk_copy: ${(get / copy).toFixed(2)} x`);
