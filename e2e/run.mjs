#!/usr/bin/env node
// Runs the browser end-to-end files, two at a time: each worker starts one local backend, runs
// its share of the files one after another against it (each file makes its own accounts and
// workspace), and stops it at the end. Prints each file's result and time.
//
// Usage: node e2e/run.mjs [file ...]   (default: every e2e/tests/*.test.mjs)
// VEMRA_E2E_WORKERS sets the number of workers (default 2); VEMRA_E2E_TIMES, when set, names a
// file that receives the per-file lines of the summary.
import { spawn } from 'node:child_process';
import { readdirSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { launchBackend } from './lib/backend.mjs';
import { repoRoot } from './lib/interface.mjs';

const files = process.argv.slice(2).length
  ? process.argv.slice(2)
  : readdirSync(join(repoRoot, 'e2e', 'tests'))
      .filter((f) => f.endsWith('.test.mjs'))
      .sort()
      .map((f) => join(repoRoot, 'e2e', 'tests', f));
const workers = Math.max(1, Math.min(Number(process.env.VEMRA_E2E_WORKERS ?? 2), files.length));

function runFile(file, backend) {
  const started = Date.now();
  return new Promise((done) => {
    const child = spawn(process.execPath, ['--test', '--test-reporter=spec', file], {
      cwd: repoRoot,
      env: {
        ...process.env,
        VEMRA_E2E_BACKEND: JSON.stringify({
          url: backend.url,
          key: backend.key,
          mail: backend.mail,
          dataDir: backend.dataDir,
        }),
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    // A file's output is printed in one piece when it ends, so two files never interleave.
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('close', (code) => {
      const name = relative(repoRoot, file);
      process.stdout.write(`--- ${name} ---\n${output}`);
      done({ name, ok: code === 0, seconds: (Date.now() - started) / 1000 });
    });
  });
}

const queue = [...files];
const results = [];
async function worker() {
  const backend = await launchBackend();
  try {
    for (let file = queue.shift(); file; file = queue.shift()) results.push(await runFile(file, backend));
  } finally {
    await backend.stop();
  }
}

const started = Date.now();
const outcomes = await Promise.allSettled(Array.from({ length: workers }, worker));
const broken = outcomes.filter((o) => o.status === 'rejected');
for (const o of broken) console.error('e2e: a worker failed:', o.reason);

const lines = results
  .sort((a, b) => a.name.localeCompare(b.name))
  .map((r) => `    ${r.name}: ${r.ok ? 'ok' : 'FAILED'} (${Math.round(r.seconds)} s)`);
console.log(`=== e2e files (${workers} at a time, ${Math.round((Date.now() - started) / 1000)} s) ===`);
console.log(lines.join('\n'));
if (process.env.VEMRA_E2E_TIMES) writeFileSync(process.env.VEMRA_E2E_TIMES, lines.join('\n') + '\n');
const failed = results.filter((r) => !r.ok).length + broken.length + queue.length;
process.exit(failed === 0 && results.length === files.length ? 0 : 1);
