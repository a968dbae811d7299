// compress_to_webp through the real host's bridge for one input file.
//   node bridge.mjs <host binary> <image file> <runs>
// prints medians: the round trip timed in the page (Uint8Array sent to Uint8Array
// received), the same payload refused by the argument check (its way in and
// out without the work), the CPU time the host and its web processes spent on
// the round trip beyond their idle rate, and the part of it spent by the host's
// task threads running the command itself. CPU time holds on a busy machine,
// where wall time does not.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { childProcesses as children, Driver } from '../../e2e/host/webdriver.mjs';

const [binary, file, runs = '5'] = process.argv.slice(2);
const input = readFileSync(file).toString('base64');

// CPU nanoseconds of the threads of the processes (all of them, or those named `name`).
function cpuNs(pids, name) {
  let total = 0;
  for (const pid of pids) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      try {
        if (name && readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim() !== name) continue;
        total += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
      } catch {
        // thread ended
      }
    }
  }
  return total;
}

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const driver = await Driver.start();
let session;
let host;
try {
  session = await driver.session(binary);
  await session.waitFor(`return document.readyState === 'complete'`);
  // Past the animated startup screen, so the page is quiet while we measure.
  await sleep(4000);
  host = driver.browserPid();
  const processes = [host, ...children(host)];
  await session.executeAsync(
    `const [text, done] = arguments;
     const bin = atob(text);
     window.__input = Uint8Array.from(bin, (c) => c.charCodeAt(0));
     done(window.__input.length);`,
    input,
  );
  const call = (maxDim) =>
    session.executeAsync(
      `const [maxDim, done] = arguments;
       const t0 = performance.now();
       window.__VEMRA_HOST__.invoke('compress_to_webp', { bytes: window.__input, quality: 0.7, maxDim }).then(
         (webp) => done({ ms: performance.now() - t0, size: webp.length }),
         (error) => done({ ms: performance.now() - t0, error: String(error) }));`,
      maxDim,
    );
  const full = [];
  const refused = [];
  const cpu = [];
  const work = [];
  for (let i = 0; i < Number(runs); i++) {
    const idleStart = cpuNs(processes);
    await sleep(500);
    const idleRate = (cpuNs(processes) - idleStart) / 500; // ns of CPU per ms of wall time
    const before = cpuNs(processes);
    const workBefore = cpuNs([host], 'vemra-task');
    const wallStart = performance.now();
    const result = await call(2048);
    const wall = performance.now() - wallStart;
    cpu.push((cpuNs(processes) - before - idleRate * wall) / 1e6);
    work.push((cpuNs([host], 'vemra-task') - workBefore) / 1e6);
    if (result.error && /no disponible/.test(result.error)) {
      console.log('unavailable');
      process.exit(0);
    }
    if (result.error) throw new Error(result.error);
    full.push(result.ms);
    const rejected = await call(-1);
    if (!rejected.error) throw new Error('maxDim -1 was accepted');
    refused.push(rejected.ms);
  }
  const share = cpu.map((c, i) => ((c - work[i]) / c) * 100);
  console.log(
    median(full).toFixed(1), median(refused).toFixed(1), median(cpu).toFixed(1), median(work).toFixed(1),
    median(share).toFixed(1));
} finally {
  if (session) await session.close().catch(() => {});
  driver.stop();
  for (let i = 0; host && existsSync(`/proc/${host}`) && i < 100; i++) await sleep(100);
}
