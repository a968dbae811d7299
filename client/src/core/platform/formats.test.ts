import { describe, expect, it } from 'vitest';
import { countLine, initial, lastSignIn, pageRange, signupAgo, sizeA, sizeB } from './formats';

describe('sizes', () => {
  it.each([
    [0, '0 B', '0 B'],
    [-5, '0 B', '-5 B'],
    [1, '1 B', '1 B'],
    [1023, '1023 B', '1023 B'],
    [1024, '1.0 KB', '1.0 KB'],
    [1536, '1.5 KB', '1.5 KB'],
    [5 * 1024 ** 2, '5.0 MB', '5.0 MB'],
    [3.25 * 1024 ** 3, '3.3 GB', '3.3 GB'],
    [2 * 1024 ** 4, '2.0 TB', '2048.0 GB'],
    [3 * 1024 ** 5, '3072.0 TB', '3145728.0 GB'],
  ])('%d bytes: A %s, B %s', (bytes, a, b) => {
    expect(sizeA(bytes)).toBe(a);
    expect(sizeB(bytes)).toBe(b);
  });

  it('treats a missing size as nothing', () => {
    expect(sizeA(null)).toBe('0 B');
    expect(sizeB(undefined)).toBe('0 B');
  });
});

describe('relative times', () => {
  const now = Date.parse('2025-06-15T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [ago(30_000), 'hace 0m', 'Justo ahora'],
    [ago(59 * 60_000), 'hace 59m', 'hace 59m'],
    [ago(60 * 60_000), 'hace 1h', 'hace 1h'],
    [ago(23.9 * 3600_000), 'hace 23h', 'hace 23h'],
    [ago(24 * 3600_000), 'hace 1d', 'hace 1d'],
    [ago(29.9 * 86_400_000), 'hace 29d', 'hace 29d'],
    [ago(45 * 86_400_000), 'hace 45d', new Date(now - 45 * 86_400_000).toLocaleDateString('es-MX')],
  ])('%s: sign-up %s, last sign-in %s', (iso, signup, last) => {
    expect(signupAgo(iso, now)).toBe(signup);
    expect(lastSignIn(iso, now)).toBe(last);
  });

  it('a user who never signed in', () => {
    expect(lastSignIn(null, now)).toBe('Nunca');
  });
});

describe('count lines and pages', () => {
  it.each([
    [0, '0 espacios registrados'],
    [1, '1 espacio registrado'],
    [57, '57 espacios registrados'],
  ])('%d', (n, line) => expect(countLine(n, 'espacio', 'registrado')).toBe(line));

  it.each([
    [0, 20, 20, null],
    [0, 20, 21, { text: '1–20 de 21', shown: '1 / 2', hasPrevious: false, hasNext: true }],
    [1, 20, 57, { text: '21–40 de 57', shown: '2 / 3', hasPrevious: true, hasNext: true }],
    [2, 20, 57, { text: '41–57 de 57', shown: '3 / 3', hasPrevious: true, hasNext: false }],
    [0, 50, 0, null],
  ])('page %d of %d rows among %d', (page, size, total, want) => {
    const r = pageRange(page, size, total);
    if (want === null) expect(r).toBeNull();
    else expect(r).toMatchObject(want);
  });

  it.each([
    [['ana', 'x@y'], 'A'],
    [[null, 'zoe@y'], 'Z'],
    [['  ', ''], '?'],
    [[null, undefined], '?'],
  ])('initial of %j', (texts, want) => expect(initial(...texts)).toBe(want));
});
