// The wall's reads and writes. The wall record is made by whoever opens a project's wall first;
// two clients racing for it both end up with the one that won. Item and arrow writes are
// optimistic: the cached lists change first, the write follows. One item's writes go out in
// order (see writeQueue.ts). A failed write shows "No se pudo guardar el cambio." once per burst
// and reloads the lists, so the screen never keeps a change the backend did not take.

import { useQuery, type QueryClient } from '@tanstack/react-query';
import type { Backend } from '../core/backend/client';
import { ReadError, readAll, rowOf } from '../core/backend/read';
import { changed, changedRows } from '../core/backend/write';
import { cacheKeys } from '../core/cache/keys';
import { keyFromPublicUrl, restoreStoredKey, softDeleteStoredKey } from '../files';
import { WriteQueue } from './writeQueue';
import { isTrashed, type ItemPatch, type NewItem, type Wall, type WallEdge, type WallItem } from './types';

const WALL_COLUMNS = 'id, company_id, project_id, name, background';
const ITEM_COLUMNS = 'id, company_id, wall_id, parent_id, type, x, y, w, h, z, rotation, position, locked, content, created_at';
const EDGE_COLUMNS = 'id, company_id, wall_id, source_item, target_item, source_anchor, target_anchor, style';
export const SAVE_FAILED = 'No se pudo guardar el cambio.';
const WALL_FRESH_MS = 5 * 60 * 1000;
/** Rows per insert when a group is pasted or a column duplicated. */
const INSERT_BATCH = 200;

/** The project's wall, made when there is none yet. */
export async function loadWall(client: Backend, projectId: string, companyId: string): Promise<Wall> {
  const read = async () =>
    rowOf<Wall>('wall', await client.from('walls').select(WALL_COLUMNS).eq('project_id', projectId).maybeSingle());
  const found = await read();
  if (found) return found;
  const made = await client.from('walls').insert({ company_id: companyId, project_id: projectId }).select(WALL_COLUMNS).single();
  if (!made.error && made.data) return made.data as Wall;
  // Another client may have made it in the meantime.
  const again = await read();
  if (again) return again;
  throw new ReadError('wall', made.error ?? { message: 'sin muro' });
}

export const loadItems = (client: Backend, wallId: string) =>
  readAll<WallItem>('wall items', (counted) =>
    client.from('wall_items').select(ITEM_COLUMNS, counted ? { count: 'exact' } : undefined).eq('wall_id', wallId).order('z').order('id'),
  );

export const loadEdges = (client: Backend, wallId: string) =>
  readAll<WallEdge>('wall edges', (counted) =>
    client.from('wall_edges').select(EDGE_COLUMNS, counted ? { count: 'exact' } : undefined).eq('wall_id', wallId).order('id'),
  );

export function useWallData(client: Backend, projectId: string, companyId: string) {
  const wall = useQuery({
    queryKey: cacheKeys.wall(projectId),
    queryFn: () => loadWall(client, projectId, companyId),
    staleTime: WALL_FRESH_MS,
  });
  const wallId = wall.data?.id;
  const items = useQuery({
    queryKey: cacheKeys.wallItems(wallId),
    queryFn: () => loadItems(client, wallId!),
    enabled: !!wallId,
  });
  const edges = useQuery({
    queryKey: cacheKeys.wallEdges(wallId),
    queryFn: () => loadEdges(client, wallId!),
    enabled: !!wallId,
  });
  return { wall: wall.data ?? null, items: items.data ?? null, edges: edges.data ?? null, failed: wall.isError };
}

/** Every item a column holds, at any depth (the canvas nests one level; the backend allows no more). */
export function heldBy(items: readonly WallItem[], id: string): WallItem[] {
  const out: WallItem[] = [];
  let level = [id];
  const seen = new Set(level);
  while (level.length) {
    const next = items.filter((i) => i.parent_id !== null && level.includes(i.parent_id) && !seen.has(i.id));
    next.forEach((i) => seen.add(i.id));
    out.push(...next);
    level = next.map((i) => i.id);
  }
  return out;
}

const imageUrl = (item: Pick<WallItem, 'type' | 'content'>) =>
  item.type === 'imagen' && typeof item.content.url === 'string' && item.content.url ? item.content.url : null;

/** The writes of one wall, bound to its cached lists. */
export class WallStore {
  private readonly items = new WriteQueue<ItemPatch>((id, patch) => this.sendItem(id, patch), () => this.failed());
  private readonly edgeWrites = new WriteQueue<Partial<WallEdge>>((id, patch) => this.sendEdge(id, patch), () => this.failed());

  constructor(
    private readonly client: Backend,
    private readonly cache: QueryClient,
    readonly wall: Wall,
    private readonly notify: (message: string) => void,
    /** Other walls' items of the workspace, to tell whether an image address is still shown. */
    private readonly addressElsewhere: (url: string) => Promise<boolean> = async () => false,
  ) {}

  private get itemsKey() {
    return cacheKeys.wallItems(this.wall.id);
  }
  private get edgesKey() {
    return cacheKeys.wallEdges(this.wall.id);
  }
  list(): WallItem[] {
    return this.cache.getQueryData<WallItem[]>(this.itemsKey) ?? [];
  }
  edges(): WallEdge[] {
    return this.cache.getQueryData<WallEdge[]>(this.edgesKey) ?? [];
  }
  private setItems(change: (items: WallItem[]) => WallItem[]) {
    this.cache.setQueryData<WallItem[]>(this.itemsKey, (old) => change(old ?? []));
  }
  private setEdges(change: (edges: WallEdge[]) => WallEdge[]) {
    this.cache.setQueryData<WallEdge[]>(this.edgesKey, (old) => change(old ?? []));
  }

  private failed() {
    this.notify(SAVE_FAILED);
    void this.cache.invalidateQueries({ queryKey: this.itemsKey });
    void this.cache.invalidateQueries({ queryKey: this.edgesKey });
  }

  private async sendItem(id: string, patch: ItemPatch): Promise<boolean> {
    const answer = await this.client
      .from('wall_items')
      .update({ ...patch, updated_at: new Date().toISOString() })
      .eq('id', id)
      .select('id');
    return changedRows(answer) === null;
  }

  private async sendEdge(id: string, patch: Partial<WallEdge>): Promise<boolean> {
    return (await changed(this.client.from('wall_edges').update(patch).eq('id', id).select('id'))) === null;
  }

  /** Inserts items in batches; answers the created rows (none for a batch that failed). */
  async createItems(fields: readonly NewItem[]): Promise<WallItem[]> {
    const made: WallItem[] = [];
    for (let i = 0; i < fields.length; i += INSERT_BATCH) {
      const rows = fields.slice(i, i + INSERT_BATCH).map((f) => ({ ...f, company_id: this.wall.company_id, wall_id: this.wall.id }));
      const answer = await this.client.from('wall_items').insert(rows).select(ITEM_COLUMNS);
      if (answer.error || !answer.data) {
        console.error('Error de escritura:', answer.error);
        this.notify(SAVE_FAILED);
        continue;
      }
      made.push(...(answer.data as WallItem[]));
    }
    if (made.length) this.setItems((items) => [...items, ...made]);
    for (const item of made) {
      const key = keyFromPublicUrl(imageUrl(item));
      if (key) void restoreStoredKey(this.wall.company_id, key).catch((e) => console.error(e));
    }
    return made;
  }

  async createItem(fields: NewItem): Promise<WallItem | null> {
    return (await this.createItems([fields]))[0] ?? null;
  }

  updateItem(id: string, patch: ItemPatch): Promise<void> {
    this.setItems((items) => items.map((i) => (i.id === id ? { ...i, ...patch } : i)));
    return this.items.write(id, patch);
  }

  /** Puts the item and what it holds into the wall's trash. */
  async trashItem(id: string): Promise<void> {
    const ids = [id, ...heldBy(this.list(), id).map((i) => i.id)];
    this.setItems((items) => items.map((i) => (ids.includes(i.id) ? { ...i, content: { ...i.content, trashed: true } } : i)));
    for (const one of ids) {
      const item = this.list().find((i) => i.id === one);
      if (item) await this.items.write(one, { content: item.content });
    }
  }

  /** Deletes an item for good, with what it holds and the arrows at them. */
  async deleteItem(id: string): Promise<boolean> {
    const gone = [this.list().find((i) => i.id === id), ...heldBy(this.list(), id)].filter((i): i is WallItem => !!i);
    const ids = new Set(gone.map((i) => i.id));
    this.setItems((items) => items.filter((i) => !ids.has(i.id)));
    this.setEdges((edges) => edges.filter((e) => !ids.has(e.source_item ?? '') && !ids.has(e.target_item ?? '')));
    await this.items.settled();
    const result = await changed(this.client.from('wall_items').delete().eq('id', id).select('id'));
    if (result) {
      this.failed();
      return false;
    }
    // A file goes to the storage trash only when no other item shows its address any more:
    // duplicates, pastes and undo copies share it.
    const remaining = new Set(this.list().map(imageUrl).filter((u): u is string => !!u));
    for (const url of new Set(gone.map(imageUrl).filter((u): u is string => !!u))) {
      const key = keyFromPublicUrl(url);
      if (!key || remaining.has(url) || (await this.addressElsewhere(url))) continue;
      void softDeleteStoredKey(this.wall.company_id, key).catch((e) => console.error(e));
    }
    return true;
  }

  /** Creates an arrow unless the same two items are already joined in that direction. */
  async createEdge(fields: Pick<WallEdge, 'source_item' | 'target_item' | 'style'>): Promise<WallEdge | null> {
    if (
      fields.source_item &&
      fields.target_item &&
      this.edges().some((e) => e.source_item === fields.source_item && e.target_item === fields.target_item)
    ) {
      return null;
    }
    const answer = await this.client
      .from('wall_edges')
      .insert({ ...fields, company_id: this.wall.company_id, wall_id: this.wall.id })
      .select(EDGE_COLUMNS)
      .single();
    if (answer.error || !answer.data) {
      console.error('Error de escritura:', answer.error);
      this.notify(SAVE_FAILED);
      return null;
    }
    const edge = answer.data as WallEdge;
    this.setEdges((edges) => [...edges, edge]);
    return edge;
  }

  updateEdge(id: string, patch: Partial<WallEdge>): Promise<void> {
    this.setEdges((edges) => edges.map((e) => (e.id === id ? { ...e, ...patch } : e)));
    return this.edgeWrites.write(id, patch);
  }

  async deleteEdge(id: string): Promise<void> {
    this.setEdges((edges) => edges.filter((e) => e.id !== id));
    await this.edgeWrites.settled();
    if (await changed(this.client.from('wall_edges').delete().eq('id', id).select('id'))) this.failed();
  }

  /** Items lying in the trash. */
  trashed(): WallItem[] {
    return this.list().filter(isTrashed);
  }
}

/** Whether an item of another wall of the workspace (trashed ones included) shows this address. */
export function addressOnOtherWalls(client: Backend, companyId: string, wallId: string) {
  return async (url: string): Promise<boolean> => {
    const { data, error } = await client
      .from('wall_items')
      .select('id')
      .eq('company_id', companyId)
      .neq('wall_id', wallId)
      .eq('type', 'imagen')
      .eq('content->>url', url)
      .limit(1);
    // When in doubt, keep the file.
    return !!error || (data?.length ?? 0) > 0;
  };
}
