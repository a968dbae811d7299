// A recording stand-in for the backend client in unit tests: every table call and function call
// is written as one line, and answered by the test's own rule.
import type { Backend } from '../core/backend/client';

export interface Answer {
  data?: unknown;
  error?: { message: string } | null;
}

export function recordingBackend(answer: (line: string, body?: unknown) => Answer = () => ({ data: [] })) {
  const calls: string[] = [];
  const bodies: unknown[] = [];
  const table = (name: string) => {
    const parts: string[] = [name];
    let body: unknown;
    const chain: Record<string, unknown> = {};
    for (const op of ['select', 'insert', 'update', 'delete', 'eq', 'single', 'maybeSingle', 'order', 'range']) {
      chain[op] = (...args: unknown[]) => {
        if (op === 'insert' || op === 'update') body = args[0];
        parts.push(op === 'eq' ? `${String(args[0])}=${String(args[1])}` : op + (op === 'select' && args[0] ? `(${String(args[0])})` : ''));
        return chain;
      };
    }
    chain.then = (resolve: (a: Answer) => unknown, reject: (e: unknown) => unknown) => {
      const line = parts.join(' ');
      calls.push(line);
      bodies.push(body);
      return Promise.resolve({ error: null, ...answer(line, body) }).then(resolve, reject);
    };
    return chain;
  };
  const client = {
    from: table,
    auth: { getSession: async () => ({ data: { session: null } }) },
    functions: {
      invoke: async (name: string, { body }: { body: unknown }) => {
        const line = `fn ${name} ${JSON.stringify(body)}`;
        calls.push(line);
        bodies.push(body);
        return { data: null, error: null, ...answer(line, body) };
      },
    },
  } as unknown as Backend;
  return { client, calls, bodies };
}
