import { describe, expect, it } from 'vitest';
import { isSafeKey, keyFromPublicUrl, localCopyPath, lookupPaths, resolveFileUrl, type LocalFileAccess } from './paths';

const BASE = 'http://127.0.0.1:54321/storage/v1/public';
const HOSTILE = ['../etc/passwd', 'c1/../../x.png', '/abs/x.png', 'c1\\x.png', 'c1/x\0.png', 'c1//x.png', ''];

describe('local copies', () => {
  it.each([
    ['c1/projects/p/brief/u.webp', 'photo.jpeg', 'c1/projects/p/brief/u.jpeg'],
    ['c1/system/u.png', 'LOGO.PNG', 'c1/system/u.png'],
    ['c1/system/u.bin', 'README', 'c1/system/u.readme'],
    ['c1/system/u.png', 'trailing.', 'c1/system/u.bin'],
  ])('%s from %s lies at %s', (key, name, path) => {
    expect(localCopyPath(key, name)).toBe(path);
  });

  it('gives no path for hostile keys or names', () => {
    for (const key of HOSTILE) expect([key, localCopyPath(key, 'a.png')]).toEqual([key, null]);
    expect(localCopyPath('c1/u.png', 'a.x/../y')).toBeNull();
    expect(HOSTILE.some(isSafeKey)).toBe(false);
  });

  it('looks up the key as is, then each picture extension', () => {
    expect(lookupPaths('c1/a/u.webp')).toEqual([
      'c1/a/u.webp',
      'c1/a/u.jpg',
      'c1/a/u.jpeg',
      'c1/a/u.png',
      'c1/a/u.gif',
      'c1/a/u.avif',
      'c1/a/u.bmp',
    ]);
    expect(lookupPaths('c1/a/u.webp', false)[0]).toBe('c1/a/u.jpg');
  });
});

describe('keyFromPublicUrl', () => {
  it.each([
    [`${BASE}/c1/system/u.png`, 'c1/system/u.png'],
    [`${BASE}/c1/system/u.png?v=2`, 'c1/system/u.png'],
    ['https://elsewhere.example/c1/system/u.png', null],
    ['vemra-local://c1/system/u.png', 'c1/system/u.png'],
    ['', null],
  ])('%s → %s', (url, key) => {
    expect(keyFromPublicUrl(url, `${BASE}/`)).toBe(key);
  });
});

describe('resolveFileUrl', () => {
  const copies = new Set(['c1/a/u.jpeg']);
  const host: LocalFileAccess = {
    exists: async (p) => copies.has(p),
    fileUrl: async (p) => `vemra-file://local/${p}`,
  };

  it('passes stored addresses and resolves local ones only in the host', async () => {
    expect(await resolveFileUrl(`${BASE}/c1/a/u.webp`, null)).toBe(`${BASE}/c1/a/u.webp`);
    expect(await resolveFileUrl('', host)).toBe('');
    expect(await resolveFileUrl('vemra-local://c1/a/u.webp', null)).toBe('');
    // the copy of a compressed picture keeps its original's extension
    expect(await resolveFileUrl('vemra-local://c1/a/u.webp', host)).toBe('vemra-file://local/c1/a/u.jpeg');
  });

  it('asks the host nothing for hostile keys and gives empty text on failures', async () => {
    const asked: string[] = [];
    const spy: LocalFileAccess = { exists: async (p) => (asked.push(p), true), fileUrl: host.fileUrl };
    for (const key of HOSTILE) expect(await resolveFileUrl(`vemra-local://${key}`, spy)).toBe('');
    expect(asked).toEqual([]);
    const broken: LocalFileAccess = { exists: () => Promise.reject(new Error('x')), fileUrl: host.fileUrl };
    expect(await resolveFileUrl('vemra-local://c1/a/u.png', broken)).toBe('');
  });
});
