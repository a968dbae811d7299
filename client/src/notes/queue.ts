// The writes of one page, sent one after another in the order they were made, so that an update
// never reaches the backend before its block's insert and a later text never loses to an earlier
// one. Consecutive writes of the same block that have not started yet are merged into one.
//
// When a write fails, the writes still waiting were made on top of a state the backend does not
// hold: they are dropped and the failure is reported once; the owner reloads the page.

import type { WriteResult } from '../core/backend/write';
import type { BlockWrite } from './tree';

/** A block write, a touch of the page, or another write that must follow the page's order. */
export type PageWrite = BlockWrite | { op: 'touch' } | { op: 'call'; run: () => Promise<WriteResult> };

export interface WriteQueue {
  push(write: PageWrite): void;
  /** Resolves once every write made so far has been answered. */
  flush(): Promise<void>;
  readonly pending: number;
}

function mergeInto(last: PageWrite, next: PageWrite): PageWrite | null {
  if (next.op !== 'update') return null;
  if (last.op === 'update' && last.id === next.id)
    return { ...last, fields: { ...last.fields, ...next.fields } };
  if (last.op === 'insert' && last.block.id === next.id)
    return { ...last, block: { ...last.block, ...next.fields } };
  return null;
}

export function createWriteQueue(
  run: (write: PageWrite) => Promise<WriteResult>,
  onFailure: (write: PageWrite) => void,
): WriteQueue {
  const waiting: PageWrite[] = [];
  let running: Promise<void> | null = null;

  const drain = async () => {
    while (waiting.length > 0) {
      const write = waiting.shift()!;
      let result: WriteResult;
      try {
        result = await run(write);
      } catch (error) {
        result = { message: String(error) };
      }
      if (result) {
        waiting.length = 0;
        onFailure(write);
      }
    }
    running = null;
  };

  return {
    push(write) {
      const last = waiting.at(-1);
      const merged = last ? mergeInto(last, write) : null;
      if (merged) waiting[waiting.length - 1] = merged;
      else if (!(write.op === 'touch' && last?.op === 'touch')) waiting.push(write);
      running ??= drain();
    },
    async flush() {
      while (running) await running;
    },
    get pending() {
      return waiting.length + (running ? 1 : 0);
    },
  };
}
