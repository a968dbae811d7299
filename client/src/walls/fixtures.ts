// A wall item for tests: a note at the origin unless told otherwise.
import type { WallItem } from './types';

export const wallItem = (id: string, fields: Partial<WallItem> = {}): WallItem => ({
  id,
  company_id: 'c',
  wall_id: 'w1',
  parent_id: null,
  type: 'nota',
  x: 0,
  y: 0,
  w: 240,
  h: 240,
  z: 1,
  rotation: 0,
  position: 0,
  locked: false,
  content: { text: '' },
  created_at: '2026-01-01T00:00:00Z',
  ...fields,
});
