// The item kinds: labels, default sizes and contents, how each may be resized.

import type { ItemContent } from './types';

export type ResizeMode = 'both' | 'width' | 'ratio' | 'swatch' | 'none';

export interface KindDef {
  type: string;
  label: string;
  w: number;
  h: number;
  content: () => ItemContent;
  resize: ResizeMode;
}

/** Seven random base-36 characters. */
export function shortId(): string {
  let out = '';
  while (out.length < 7) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

const KINDS: KindDef[] = [
  { type: 'nota', label: 'Nota', w: 240, h: 240, content: () => ({ text: '' }), resize: 'both' },
  {
    type: 'titulo',
    label: 'Título',
    w: 360,
    h: 72,
    content: () => ({ html: '<h1>Título</h1>', bgMode: 'transparent', bg: '#0033f0' }),
    resize: 'both',
  },
  { type: 'imagen', label: 'Imagen', w: 280, h: 200, content: () => ({ url: null }), resize: 'ratio' },
  { type: 'enlace', label: 'Enlace', w: 340, h: 110, content: () => ({ url: '' }), resize: 'both' },
  {
    type: 'todo',
    label: 'To-do',
    w: 260,
    h: 116,
    content: () => ({ title: 'Lista de tareas', items: [{ id: shortId(), text: '', done: false }] }),
    resize: 'none',
  },
  { type: 'color', label: 'Color', w: 100, h: 140, content: () => ({ hex: '#0033f0' }), resize: 'swatch' },
  { type: 'columna', label: 'Columna', w: 280, h: 180, content: () => ({ title: 'Nueva columna' }), resize: 'width' },
  {
    type: 'tabla',
    label: 'Tabla',
    w: 420,
    h: 200,
    content: () => ({
      columns: [{ id: 'c1', name: 'Nombre', type: 'text', width: 280 }],
      rows: [
        { id: 'r1', cells: {} },
        { id: 'r2', cells: {} },
        { id: 'r3', cells: {} },
      ],
    }),
    resize: 'none',
  },
  {
    type: 'video',
    label: 'Videos',
    w: 360,
    h: 120,
    content: () => ({ url: '', showInfo: true, showCaption: true, caption: '', showDescription: false, showPlayer: true }),
    resize: 'both',
  },
  { type: 'documento', label: 'Documento', w: 120, h: 120, content: () => ({ title: 'Nuevo documento', html: '' }), resize: 'none' },
];

const BY_TYPE = new Map(KINDS.map((k) => [k.type, k]));

/** Kinds nobody knows yet still get a card of this size. */
export function kindOf(type: string): KindDef {
  return BY_TYPE.get(type) ?? { type, label: type, w: 244, h: 168, content: () => ({ text: '' }), resize: 'both' };
}

/** The tool panel's tiles, in order; "linea" switches arrow mode instead of creating an item. */
export const TOOL_ORDER = ['nota', 'todo', 'enlace', 'columna', 'linea', 'tabla', 'color', 'video', 'documento', 'titulo', 'imagen'] as const;

/** The resize mode of an item; an image keeps its ratio only until it knows its aspect. */
export function resizeModeOf(type: string, content: ItemContent): ResizeMode {
  const mode = kindOf(type).resize;
  if (mode === 'ratio' && typeof content.aspect === 'number' && content.aspect > 0) return 'width';
  return mode;
}
