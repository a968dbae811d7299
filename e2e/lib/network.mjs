// When a page has stopped talking to the backend: tests wait for that state instead of a
// fixed time before acting on what the last write and its reload left on screen.

const pending = new WeakMap();

const isBackend = (request) => /\/(rest|functions|storage)\/v1\//.test(request.url());

/** Starts counting the page's backend requests in flight; call it before the writes to wait on. */
export function trackRequests(page) {
  if (pending.has(page)) return;
  const state = { count: 0, lastChange: Date.now() };
  pending.set(page, state);
  const up = (r) => {
    if (!isBackend(r)) return;
    state.count += 1;
    state.lastChange = Date.now();
  };
  const down = (r) => {
    if (!isBackend(r)) return;
    state.count = Math.max(0, state.count - 1);
    state.lastChange = Date.now();
  };
  page.on('request', up);
  page.on('requestfinished', down);
  page.on('requestfailed', down);
}

/**
 * Resolves once no backend request of the page has been in flight for `quietMs` (a reload that
 * follows a write starts within a few milliseconds of its answer).
 */
export async function backendSettled(page, { quietMs = 150, timeoutMs = 15_000 } = {}) {
  const state = pending.get(page);
  if (!state) throw new Error('backendSettled: trackRequests(page) was not called');
  const end = Date.now() + timeoutMs;
  while (state.count > 0 || Date.now() - state.lastChange < quietMs) {
    if (Date.now() > end) throw new Error(`backend still busy: ${state.count} request(s) in flight`);
    await new Promise((ok) => setTimeout(ok, 25));
  }
}
