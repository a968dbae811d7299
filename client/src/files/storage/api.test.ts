import { describe, expect, it, vi } from 'vitest';
import type { Backend } from '../../core/backend/client';
import { deleteProjectWithFiles } from './api';
import type { StorageFile } from './model';

const files = ['a', 'b', 'c'].map((k) => ({ r2_key: `co/projects/p/${k}.png` }) as StorageFile);

describe('deleting a project with its files', () => {
  it('removes every object, going on past failures, then deletes the project', async () => {
    const calls: string[] = [];
    const client = {
      rpc: vi.fn(async (name: string, args: unknown) => {
        calls.push(`${name} ${JSON.stringify(args)}`);
        return { error: null };
      }),
    } as unknown as Backend;
    const removeKey = vi.fn(async (_company: string, key: string) => {
      calls.push(`remove ${key}`);
      if (key.endsWith('b.png')) throw new Error('no se pudo');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await deleteProjectWithFiles(client, 'co', 'p', files, removeKey);
    expect(calls).toEqual([
      'remove co/projects/p/a.png',
      'remove co/projects/p/b.png',
      'remove co/projects/p/c.png',
      'delete_project {"project_id":"p"}',
    ]);
  });

  it('fails when the project itself is refused', async () => {
    const client = { rpc: async () => ({ error: { message: 'No tienes permiso para eliminar proyectos.' } }) } as unknown as Backend;
    await expect(deleteProjectWithFiles(client, 'co', 'p', [], async () => {})).rejects.toThrow(
      'No tienes permiso para eliminar proyectos.',
    );
  });
});
