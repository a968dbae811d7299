import { describe, expect, it, vi } from 'vitest';
import type { CompressStages } from './compress';
import { recordingBackend, type Answer } from './fakeBackend';
import { removeCompanyLogo, setCompanyLogo, setUserAvatar } from './stored';
import { PUT_FAILED, saveOriginalLocally, uploadImage, type UploadDeps } from './upload';

const BASE = 'http://store/public';
const SIGNED = { uploadUrl: 'http://store/upload/k', key: 'c1/system/new.webp', publicUrl: `${BASE}/c1/system/new.webp` };

/** Compression that always yields a 300-byte WebP. */
const shrink: CompressStages = {
  native: async () => new Uint8Array(300),
  render: async () => null,
  alert: () => {},
  log: () => {},
};

function deps(answer: (line: string) => Answer | undefined = () => undefined, putOk = true) {
  const rec = recordingBackend((line) => {
    const given = answer(line);
    if (given) return given;
    if (line.startsWith('fn r2-sign-upload')) return { data: SIGNED };
    if (line.startsWith('files insert')) return { data: { id: 'row1' } };
    return { data: [{ id: 'x' }] };
  });
  const put = vi.fn(async () => new Response(null, { status: putOk ? 200 : 403 }));
  const local = { createDir: vi.fn(async () => {}), writeFile: vi.fn(async () => {}) };
  const d: UploadDeps = { client: rec.client, compression: shrink, fetch: put, local, log: () => {} };
  return { ...rec, put, local, d };
}

const photo = () => new File([new Uint8Array(1000)], 'photo.jpeg', { type: 'image/jpeg' });

describe('uploadImage', () => {
  it('signs the stored name, sends its bytes and type, records the original name', async () => {
    const { d, calls, bodies, put, local } = deps();
    const result = await uploadImage(
      { file: photo(), folder: 'projects/p1/brief', companyId: 'c1', projectId: 'p1', kind: 'brief', compress: { maxDim: 1280, quality: 0.85 } },
      d,
    );
    expect(result).toEqual({ id: 'row1', key: SIGNED.key, publicUrl: SIGNED.publicUrl, rawUrl: SIGNED.publicUrl });
    expect(calls[0]).toBe('fn r2-sign-upload {"companyId":"c1","fileName":"photo.webp","folder":"projects/p1/brief"}');
    const [, init] = put.mock.calls[0] as unknown as [string, RequestInit];
    expect([init.method, (init.headers as Record<string, string>)['Content-Type'], (init.body as Blob).size]).toEqual(['PUT', 'image/webp', 300]);
    expect(bodies[1]).toEqual({
      company_id: 'c1',
      project_id: 'p1',
      task_id: null,
      client_id: null,
      kind: 'brief',
      r2_key: SIGNED.key,
      public_url: SIGNED.publicUrl,
      file_name: 'photo.jpeg',
      mime: 'image/webp',
      size_bytes: 300,
    });
    // the local copy is the untouched original under the source's extension
    await vi.waitFor(() => expect(local.writeFile).toHaveBeenCalled());
    expect(local.createDir).toHaveBeenCalledWith('c1/system');
    const [path, bytes] = local.writeFile.mock.calls[0] as unknown as [string, Uint8Array];
    expect([path, bytes.length]).toEqual(['c1/system/new.jpeg', 1000]);
  });

  it('ends on a refused file before anything is sent', async () => {
    const message = 'Los archivos .exe no están permitidos por razones de seguridad.';
    const { d, calls, put } = deps();
    await expect(uploadImage({ file: new File(['x'], 'a.exe'), folder: 'system', companyId: 'c1' }, d)).rejects.toThrow(message);
    expect([calls, put.mock.calls]).toEqual([[], []]);
  });

  it.each([
    ['a signing refusal', (l: string) => (l.startsWith('fn') ? { data: { error: 'La carpeta no es válida.' } } : undefined), true, 'La carpeta no es válida.'],
    ['a failed send', () => undefined, false, PUT_FAILED],
    ['an insert error', (l: string) => (l.startsWith('files') ? { error: { message: 'denied' } } : undefined), true, 'denied'],
  ])('ends on %s with its text', async (_, answer, putOk, message) => {
    const { d } = deps(answer, putOk);
    await expect(uploadImage({ file: photo(), folder: 'system', companyId: 'c1', compress: false }, d)).rejects.toThrow(message);
  });

  it('makes no row in user scope', async () => {
    const { d, calls } = deps();
    const result = await uploadImage({ file: photo(), folder: 'avatar', scope: 'user', compress: false }, d);
    expect(result.id).toBe('');
    expect(calls).toEqual(['fn r2-sign-upload {"scope":"user","fileName":"photo.jpeg","folder":"avatar"}']);
  });
});

it('never fails or writes for a local copy of a hostile key', async () => {
  const local = { createDir: vi.fn(async () => {}), writeFile: vi.fn(async () => {}) };
  const log = vi.fn();
  await saveOriginalLocally('c1/../../x.webp', photo(), local, log);
  expect(local.writeFile).not.toHaveBeenCalled();
  expect(log).toHaveBeenCalledWith('no se pudo guardar la copia local', expect.any(Error));
});

describe('logo and photo', () => {
  it('deletes older logos only after the workspace points at the new one', async () => {
    const { d, calls } = deps((l) => (l.startsWith('files select') ? { data: [{ r2_key: 'c1/system/old.png' }] } : undefined));
    expect(await setCompanyLogo(d, 'c1', photo())).toBe(SIGNED.publicUrl);
    expect(calls.map((c) => c.split(' {')[0])).toEqual([
      'files select(r2_key) company_id=c1 kind=logo',
      'fn r2-sign-upload',
      'files insert select(id) single',
      'companies update id=c1 select(id)',
      'fn r2-delete',
    ]);
    expect(calls[4]).toContain('"key":"c1/system/old.png"');
  });

  it.each([
    ['refused (no row changed)', { data: [] }],
    ['failing', { error: { message: 'boom' } }],
  ])('keeps the previous logo when the update is %s', async (_, failure) => {
    const { d, calls } = deps((l) =>
      l.startsWith('files select') ? { data: [{ r2_key: 'c1/system/old.png' }] } : l.startsWith('companies') ? failure : undefined,
    );
    await expect(setCompanyLogo(d, 'c1', photo())).rejects.toThrow();
    await expect(removeCompanyLogo(d.client, 'c1')).rejects.toThrow();
    expect(calls.filter((c) => c.startsWith('fn r2-delete'))).toEqual([]);
  });

  it('deletes the old photo by its key alone, and skips one outside the store', async () => {
    for (const [old, deleted] of [
      [`${BASE}/u1/avatar/old.webp`, ['fn r2-delete {"key":"u1/avatar/old.webp"}']],
      ['https://elsewhere.example/old.png', []],
    ] as const) {
      const { d, calls } = deps((l) => (l.startsWith('profiles select') ? { data: { avatar_url: old } } : undefined));
      await setUserAvatar(d, BASE, 'u1', photo());
      expect(calls.filter((c) => c.startsWith('fn r2-delete'))).toEqual(deleted);
      expect(calls.indexOf('profiles update id=u1 select(id)')).toBeLessThan(calls.length);
    }
  });
});
