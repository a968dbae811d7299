// The page's side of the image worker: one worker, started on first use, answering by id.
import type { RenderAnswer, RenderRequest } from './imageWorker';

let worker: Worker | null = null;
let nextId = 1;
const waiting = new Map<number, { resolve: (b: Blob | null) => void; reject: (e: Error) => void }>();

function start(): Worker {
  const w = new Worker(new URL('./imageWorker.ts', import.meta.url), { type: 'module' });
  w.onmessage = (event: MessageEvent<RenderAnswer>) => {
    const answer = event.data;
    const pending = waiting.get(answer.id);
    waiting.delete(answer.id);
    if (!pending) return;
    if ('error' in answer) pending.reject(new Error(answer.error));
    else pending.resolve(answer.blob);
  };
  w.onerror = (event) => {
    for (const p of waiting.values()) p.reject(new Error(event.message || 'el procesador de imágenes falló'));
    waiting.clear();
    worker = null;
  };
  return w;
}

/** Stages 2 and 3 of the chain in the worker. `forceType` makes the platform write another type. */
export function renderInWorker(file: Blob, side: number, quality: number, forceType?: string): Promise<Blob | null> {
  worker ??= start();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    worker!.postMessage({ id, file, side, quality, forceType } satisfies RenderRequest);
  });
}
