// The wall's records as the client holds them.

export type ItemContent = Record<string, unknown>;

export interface WallItem {
  id: string;
  company_id: string;
  wall_id: string;
  parent_id: string | null;
  type: string;
  x: number;
  y: number;
  w: number;
  h: number;
  z: number;
  rotation: number;
  position: number;
  locked: boolean;
  content: ItemContent;
  created_at: string;
}

export interface Point {
  x: number;
  y: number;
}

export interface EdgeStyle {
  src?: Point;
  tgt?: Point;
  curve?: Point;
  trashed?: boolean;
}

export interface WallEdge {
  id: string;
  company_id: string;
  wall_id: string;
  source_item: string | null;
  target_item: string | null;
  source_anchor: string | null;
  target_anchor: string | null;
  style: EdgeStyle;
}

export interface Wall {
  id: string;
  company_id: string;
  project_id: string;
  name: string | null;
  background: string | null;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The fields a new item is inserted with. */
export type NewItem = Pick<WallItem, 'type' | 'x' | 'y' | 'w' | 'h' | 'z' | 'parent_id' | 'position' | 'content'> &
  Partial<Pick<WallItem, 'locked'>>;

/** The fields of an item that the canvas changes. */
export type ItemPatch = Partial<Pick<WallItem, 'x' | 'y' | 'w' | 'h' | 'z' | 'parent_id' | 'position' | 'locked' | 'content' | 'type'>>;

export const isTrashed = (item: Pick<WallItem, 'content'>) => item.content?.trashed === true;
