import { describe, expect, it, vi } from 'vitest';
import type { WriteResult } from '../core/backend/write';
import { createWriteQueue, type PageWrite } from './queue';
import type { NoteBlock } from './tree';

const block: NoteBlock = {
  id: 'b1',
  company_id: 'c',
  page_id: 'p',
  parent_id: null,
  sort: 0,
  content: '',
  collapsed: false,
};

function deferred() {
  let resolve!: (r: WriteResult) => void;
  const promise = new Promise<WriteResult>((r) => (resolve = r));
  return { promise, resolve };
}

const describeWrite = (w: PageWrite) =>
  w.op === 'insert'
    ? `insert ${w.block.content}`
    : w.op === 'update'
      ? `update ${JSON.stringify(w.fields)}`
      : w.op;

describe('page write queue', () => {
  it('holds updates behind a slow insert and merges those not yet sent', async () => {
    const sent: string[] = [];
    const slow = deferred();
    const queue = createWriteQueue(
      (w) => {
        sent.push(describeWrite(w));
        return w.op === 'insert' && sent.length === 1 ? slow.promise : Promise.resolve(null);
      },
      () => {},
    );
    queue.push({ op: 'insert', block });
    queue.push({ op: 'update', id: 'b1', fields: { content: 'h' } });
    queue.push({ op: 'update', id: 'b1', fields: { content: 'ho' } });
    queue.push({ op: 'update', id: 'b1', fields: { collapsed: true } });
    queue.push({ op: 'touch' });
    queue.push({ op: 'touch' });
    expect(sent).toEqual(['insert ']);
    slow.resolve(null);
    await queue.flush();
    expect(sent).toEqual(['insert ', 'update {"content":"ho","collapsed":true}', 'touch']);
    expect(queue.pending).toBe(0);
  });

  it('folds updates into an insert still waiting', async () => {
    const sent: string[] = [];
    const first = deferred();
    const queue = createWriteQueue(
      (w) => {
        sent.push(describeWrite(w));
        return sent.length === 1 ? first.promise : Promise.resolve(null);
      },
      () => {},
    );
    queue.push({ op: 'touch' });
    queue.push({ op: 'insert', block });
    queue.push({ op: 'update', id: 'b1', fields: { content: 'hola' } });
    first.resolve(null);
    await queue.flush();
    expect(sent).toEqual(['touch', 'insert hola']);
  });

  it('reports a failure once and drops the writes made on top of it', async () => {
    const onFailure = vi.fn();
    const sent: string[] = [];
    const queue = createWriteQueue(async (w) => {
      sent.push(describeWrite(w));
      if (w.op === 'update') return { message: 'refused' };
      if (w.op === 'touch') throw new Error('offline');
      return null;
    }, onFailure);
    queue.push({ op: 'update', id: 'b1', fields: { content: 'a' } });
    queue.push({ op: 'update', id: 'b2', fields: { content: 'b' } });
    queue.push({ op: 'delete', id: 'b3' });
    await queue.flush();
    expect(sent).toEqual(['update {"content":"a"}']);
    expect(onFailure).toHaveBeenCalledTimes(1);

    queue.push({ op: 'touch' });
    await queue.flush();
    expect(onFailure).toHaveBeenCalledTimes(2);
  });
});
