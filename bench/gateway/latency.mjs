// One caller's read latency (p99) through /rest/v1, idle and while another caller keeps four
// slow reads in flight. Prints `name: value unit` lines.
//   URL KEY: the gateway; FAST SLOW: access tokens of two different callers; CID: a workspace
//   the fast caller reads; SECONDS: length of each phase; SLOW_MS: duration of a slow read.
const { URL: url, KEY: key, FAST, SLOW, CID, SECONDS = '4', SLOW_MS = '300' } = process.env;
const headers = (token) => ({ apikey: key, Authorization: `Bearer ${token}` });

async function read(token, path) {
  const res = await fetch(`${url}${path}`, { headers: headers(token) });
  const body = await res.text();
  if (!res.ok) throw new Error(`${path}: ${res.status} ${body}`);
}

async function p99(seconds) {
  const samples = [];
  const until = performance.now() + seconds * 1000;
  while (performance.now() < until) {
    const t = performance.now();
    await read(FAST, `/rest/v1/companies?select=id,name&id=eq.${CID}`);
    samples.push(performance.now() - t);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length * 0.99)];
}

// A first call by POST makes the gateway read the new function's arguments from the catalogue.
const made = await fetch(`${url}/rest/v1/rpc/bench_sleep`, {
  method: 'POST',
  headers: { ...headers(SLOW), 'content-type': 'application/json' },
  body: JSON.stringify({ ms: 1 }),
});
if (!made.ok) throw new Error(`bench_sleep: ${made.status} ${await made.text()}`);
await p99(1); // warm up
const idle = await p99(Number(SECONDS));

let stop = false;
let slowReads = 0;
const slowLoop = async () => {
  while (!stop) {
    await read(SLOW, `/rest/v1/rpc/bench_sleep?ms=${SLOW_MS}`);
    slowReads += 1;
  }
};
const loops = Array.from({ length: 4 }, slowLoop);
await new Promise((ok) => setTimeout(ok, 100));
const busy = await p99(Number(SECONDS));
stop = true;
await Promise.all(loops);

console.log(`gateway_read_p99_idle: ${idle.toFixed(2)} ms`);
console.log(`gateway_read_p99_beside_4_slow_reads: ${busy.toFixed(2)} ms`);
console.log(`gateway_read_p99_slow_neighbour_vs_idle: ${(busy / idle).toFixed(2)} ratio`);
console.log(`gateway_slow_reads_done: ${slowReads} reads`);
