import { describe, expect, it, vi } from 'vitest';
import {
  compressImage,
  effectiveSide,
  isAnimated,
  renderSmaller,
  scaledSize,
  type CompressStages,
  type Surface,
} from './compress';

const bytes = (n: number) => new Uint8Array(n);
const image = (name: string, type: string, size: number) => new File([bytes(size)], name, { type });

interface Platform {
  /** What the platform writes when asked for WebP: its own type, or nothing. */
  exports: 'image/webp' | 'image/png' | null;
  wasm: 'ok' | 'fails';
  resultSize?: number;
  dataUrl?: (type: string) => string | null;
}

function surfaceStages(p: Platform, calls: string[]) {
  const surface: Surface = {
    async exportBlob(type, quality) {
      calls.push(`export ${type} ${quality}`);
      if (!p.exports) return null;
      return new Blob([bytes(p.resultSize ?? 100)], { type: type === 'image/webp' ? p.exports : type });
    },
    async exportDataUrl(type) {
      calls.push(`dataUrl ${type}`);
      return p.dataUrl ? p.dataUrl(type) : `data:${type};base64,AAAA`;
    },
    pixels: () => ({ data: new Uint8ClampedArray(4), width: 1, height: 1 }),
  };
  return {
    decode: async () => ({ width: 4000, height: 3000 }),
    draw: (_: unknown, w: number, h: number) => {
      calls.push(`draw ${w}x${h}`);
      return surface;
    },
    encodeWebp: async (_: unknown, quality: number) => {
      calls.push(`wasm ${quality}`);
      if (p.wasm === 'fails') throw new Error('wasm');
      return bytes(p.resultSize ?? 100);
    },
  };
}

type Native = 'smaller' | 'larger' | 'fails' | 'none';

function stages(native: Native, platform: Platform) {
  const calls: string[] = [];
  const alert = vi.fn();
  const s: CompressStages = {
    native:
      native === 'none'
        ? undefined
        : async (_b, q, side) => {
            calls.push(`native ${q} ${side}`);
            if (native === 'fails') throw 'Error al cargar imagen: roto';
            return bytes(native === 'smaller' ? 500 : 5000);
          },
    render: (file, side, q) => renderSmaller(file, side, q, surfaceStages(platform, calls)),
    alert,
    log: () => {},
  };
  return { s, calls, alert };
}

describe('compressImage', () => {
  const webpPlatform: Platform = { exports: 'image/webp', wasm: 'ok' };
  it.each<[string, Native, Platform, string[], string, string]>([
    ['native smaller', 'smaller', webpPlatform, ['native 0.85 2048'], 'photo.webp', 'image/webp'],
    ['native larger: the source, no other stage', 'larger', webpPlatform, ['native 0.85 2048'], 'photo.jpeg', 'image/jpeg'],
    [
      'native failing: platform stage',
      'fails',
      webpPlatform,
      ['native 0.85 2048', 'draw 2048x1536', 'export image/webp 0.85'],
      'photo.webp',
      'image/webp',
    ],
    [
      'platform writes another type: wasm',
      'none',
      { exports: 'image/png', wasm: 'ok' },
      ['draw 2048x1536', 'export image/webp 0.85', 'wasm 85'],
      'photo.webp',
      'image/webp',
    ],
    [
      'wasm failing: JPEG for a JPEG source',
      'none',
      { exports: 'image/png', wasm: 'fails' },
      ['draw 2048x1536', 'export image/webp 0.85', 'wasm 85', 'export image/jpeg 0.75'],
      'photo.jpg',
      'image/jpeg',
    ],
    [
      'platform exports nothing: data URL',
      'none',
      { exports: null, wasm: 'ok' },
      ['draw 2048x1536', 'export image/webp 0.85', 'dataUrl image/webp'],
      'photo.webp',
      'image/webp',
    ],
    [
      'data URL of another type: again as JPEG',
      'none',
      {
        exports: null,
        wasm: 'ok',
        dataUrl: (t) => (t === 'image/webp' ? 'data:image/png;base64,AAAA' : `data:${t};base64,AAAA`),
      },
      ['draw 2048x1536', 'export image/webp 0.85', 'dataUrl image/webp', 'dataUrl image/jpeg'],
      'photo.jpg',
      'image/jpeg',
    ],
    [
      'result not smaller: the source',
      'none',
      { exports: 'image/webp', wasm: 'ok', resultSize: 1000 },
      ['draw 2048x1536', 'export image/webp 0.85'],
      'photo.jpeg',
      'image/jpeg',
    ],
  ])('%s', async (_, native, platform, expected, name, type) => {
    const { s, calls } = stages(native, platform);
    const out = await compressImage(image('photo.jpeg', 'image/jpeg', 1000), { maxDim: 1280, quality: 0.85 }, s);
    expect(calls.slice(0, expected.length)).toEqual(expected);
    expect([out.name, out.type]).toEqual([name, type]);
    expect(out.size).toBeLessThanOrEqual(1000);
  });

  it('alerts once with the native error and goes on', async () => {
    const { s, alert } = stages('fails', webpPlatform);
    await compressImage(image('a.png', 'image/png', 1000), {}, s);
    expect(alert).toHaveBeenCalledTimes(1);
    expect(alert.mock.calls[0][0]).toMatch(/WebP nativo.*Error al cargar imagen: roto$/);
  });

  it('keeps transparency when wasm fails on a PNG', async () => {
    const { s, calls } = stages('none', { exports: 'image/png', wasm: 'fails' });
    const out = await compressImage(image('a.png', 'image/png', 1000), {}, s);
    expect(calls).toContain('export image/png 1');
    expect(out.name).toBe('a.png');
  });

  it.each([
    ['a text file', image('a.txt', 'text/plain', 100_000)],
    ['a vector image', image('a.svg', 'image/svg+xml', 100_000)],
    ['a small WebP', image('a.webp', 'image/webp', 40 * 1024)],
    ['an animated GIF', new File([gif(2)], 'a.gif', { type: 'image/gif' })],
  ])('stores %s unchanged', async (_, file) => {
    const { s, calls } = stages('smaller', webpPlatform);
    expect(await compressImage(file, {}, s)).toBe(file);
    expect(calls).toEqual([]);
  });

  it('compresses a 60 KB WebP', async () => {
    const { s, calls } = stages('smaller', webpPlatform);
    await compressImage(image('a.webp', 'image/webp', 60 * 1024), { maxDim: 512 }, s);
    expect(calls).toEqual(['native 0.7 512']);
  });

  it('gives the source when decoding fails', async () => {
    const s: CompressStages = {
      render: (file, side, q) =>
        renderSmaller(file, side, q, {
          ...surfaceStages(webpPlatform, []),
          decode: () => Promise.reject(new Error('x')),
        }),
      alert: vi.fn(),
      log: vi.fn(),
    };
    const file = image('a.jpg', 'image/jpeg', 1000);
    expect(await compressImage(file, {}, s)).toBe(file);
    expect(s.log).toHaveBeenCalledWith('compresión fallida', new Error('Error al cargar la imagen'));
  });
});

function gif(frames: number): Uint8Array<ArrayBuffer> {
  const frame = [0x21, 0xf9, 0x04, 0, 0, 0, 0, 0, 0x2c];
  return Uint8Array.from([...'GIF89a'].map((c) => c.charCodeAt(0)).concat(...Array(frames).fill(frame)));
}

it('tells animated pictures apart', () => {
  const webp = (flags: number) => {
    const b = new Uint8Array(30);
    b.set([...'VP8X'].map((c) => c.charCodeAt(0)), 12);
    b[20] = flags;
    return b;
  };
  expect([isAnimated(gif(1), 'image/gif'), isAnimated(gif(3), 'image/gif')]).toEqual([false, true]);
  expect([isAnimated(webp(0x10), 'image/webp'), isAnimated(webp(0x12), 'image/webp')]).toEqual([false, true]);
});

it('brings the longer side down to the effective side', () => {
  expect([effectiveSide(1280), effectiveSide(1600), effectiveSide(512), effectiveSide()]).toEqual([2048, 2048, 512, 2048]);
  expect(scaledSize(4000, 3000, 2048)).toEqual({ width: 2048, height: 1536 });
  expect(scaledSize(3000, 4000, 2048)).toEqual({ width: 1536, height: 2048 });
  expect(scaledSize(3000, 3000, 2048)).toEqual({ width: 2048, height: 2048 });
  expect(scaledSize(800, 600, 2048)).toEqual({ width: 800, height: 600 });
});
