import { describe, expect, it } from 'vitest';
import {
  blockKind,
  crumbLabel,
  cycleMarker,
  escapeLike,
  parseInline,
  parseMarker,
  propertyTags,
  refersTo,
  reminderText,
  setHeading,
  setMarker,
  snippet,
  sourceOffset,
  toggleDone,
  visibleText,
  type Marker,
} from './markup';

describe('block kinds', () => {
  it.each([
    ['tags:: a, b', { kind: 'property', key: 'tags', value: 'a, b' }],
    ['  estado::hecho ', { kind: 'property', key: 'estado', value: 'hecho' }],
    ['clave con blanco:: x', { kind: 'text' }],
    ['---', { kind: 'separator' }],
    [' *** ', { kind: 'separator' }],
    ['--', { kind: 'text' }],
    ['> cita **fuerte**', { kind: 'quote', text: 'cita **fuerte**' }],
    ['>sin blanco', { kind: 'text' }],
    ['> dos\nlíneas', { kind: 'text' }],
  ])('%j', (content, expected) => {
    expect(blockKind(content)).toMatchObject(expected);
  });

  it.each([
    ['TODO comprar', 'TODO', false, 0, 'comprar'],
    ['CANCELLED  viaje', 'CANCELED', true, 0, 'viaje'],
    ['DONE x', 'DONE', true, 0, 'x'],
    ['TODO', null, false, 0, 'TODO'],
    ['todo minúsculas', null, false, 0, 'todo minúsculas'],
    ['## Título', null, false, 2, 'Título'],
    ['#### cuatro', null, false, 0, '#### cuatro'],
    ['# TODO no es marcador', null, false, 1, 'TODO no es marcador'],
    ['#etiqueta', null, false, 0, '#etiqueta'],
  ])('marker of %j', (content, marker, done, heading, body) => {
    expect(parseMarker(content)).toMatchObject({ marker, done, heading, body });
  });

  it('marker cycle, done toggle and set marker', () => {
    const cycle: [Marker, Marker][] = [
      ['TODO', 'DOING'],
      ['DOING', 'DONE'],
      ['DONE', 'TODO'],
      ['LATER', 'NOW'],
      ['NOW', 'DONE'],
      ['CANCELED', 'TODO'],
    ];
    for (const [from, to] of cycle) expect(cycleMarker(from)).toBe(to);
    expect(toggleDone('CANCELLED x')).toBe('TODO x');
    expect(toggleDone('NOW x')).toBe('DONE x');
    expect(toggleDone('texto')).toBe('DONE texto');
    expect(setMarker('DOING   a', 'LATER')).toBe('LATER a');
    expect(setMarker('DOING a', null)).toBe('a');
    expect(setHeading('### viejo', 1)).toBe('# viejo');
    expect(setHeading('nuevo', 2)).toBe('## nuevo');
  });

  it('property tags drop empty items; other keys hold no tags', () => {
    expect(propertyTags('Tags', 'a, b, , c')).toEqual(['a', 'b', 'c']);
    expect(propertyTags('estado', 'a, b')).toBeNull();
  });
});

describe('inline forms', () => {
  const kinds = (text: string) => parseInline(text).map((t) => [t.t, visibleText(t)]);

  it.each([
    [
      'ver [[ Plan A ]] ya',
      [
        ['text', 'ver '],
        ['link', 'Plan A'],
        ['text', ' ya'],
      ],
    ],
    [
      '#mi-etiqueta.',
      [
        ['tag', '#mi-etiqueta'],
        ['text', '.'],
      ],
    ],
    [
      '#año_2026 y #日本',
      [
        ['tag', '#año_2026'],
        ['text', ' y '],
        ['tag', '#日本'],
      ],
    ],
    [
      '**negrita** *cursiva* `co*de*`',
      [
        ['bold', 'negrita'],
        ['text', ' '],
        ['italic', 'cursiva'],
        ['text', ' '],
        ['code', 'co*de*'],
      ],
    ],
    [
      '(https://a.es/x) fin',
      [
        ['text', '('],
        ['url', 'https://a.es/x'],
        ['text', ') fin'],
      ],
    ],
    ['[[#no-tag]]', [['link', '#no-tag']]],
    ['**abierto', [['text', '**abierto']]],
    ['[[a]b]]', [['text', '[[a]b]]']]],
    ['((0123456789abcdef0123456789abcdef0123))', [['ref', '']]],
    ['((corto))', [['text', '((corto))']]],
  ])('%j', (text, expected) => {
    expect(kinds(text)).toEqual(expected);
  });

  it('maps a visible character back to its source position', () => {
    const src = 'a [[  Plan ]] **bo** `c` #t';
    const tokens = parseInline(src);
    const at = (kind: string, visible: number) => {
      const token = tokens.find((t) => t.t === kind)!;
      return sourceOffset(token, src, visible);
    };
    expect(src[at('link', 0)]).toBe('P');
    expect(src[at('bold', 1)]).toBe('o');
    expect(src[at('code', 0)]).toBe('c');
    expect(src[at('tag', 1)]).toBe('t');
    expect(at('bold', 99)).toBe(src.indexOf('**', 16));
  });
});

describe('labels', () => {
  it.each([
    [snippet, '[[Plan]] #x *y*', 'Plan x y'],
    [snippet, ' ((  )) ', '(vacío)'],
    [snippet, 'a'.repeat(49), `${'a'.repeat(48)}…`],
    [snippet, 'a'.repeat(48), 'a'.repeat(48)],
    [crumbLabel, 'TODO [[Plan]]', 'Plan'],
    [crumbLabel, '## ', 'bloque'],
    [crumbLabel, 'b'.repeat(25), `${'b'.repeat(24)}…`],
    [
      reminderText,
      'TODO llamar a [[Ana]] ((0123456789abcdef0123456789abcdef0123)) `*ya*`_ ',
      'llamar a Ana  ya',
    ],
  ])('%o(%j)', (fn, input, expected) => {
    expect(fn(input)).toBe(expected);
  });
});

describe('references', () => {
  it.each([
    ['ver [[plan]]', true],
    ['#Plan hoy', true],
    ['#Plan.', true],
    ['#Planificación', false],
    ['#plan', false],
    ['#Plan-b', false],
    ['Plan a secas', false],
    ['tags:: otro, PLAN ,x', true],
    ['tags:: planes', false],
  ])('%j refers to Plan: %s', (content, expected) => {
    expect(refersTo(content, 'Plan')).toBe(expected);
  });

  it('takes titles with pattern characters literally', () => {
    expect(refersTo('[[C++ (v2)?]]', 'C++ (v2)?')).toBe(true);
    expect(refersTo('[[C (v2)]]', 'C++ (v2)?')).toBe(false);
    expect(escapeLike('50%_a\\b')).toBe('50\\%\\_a\\\\b');
  });
});
