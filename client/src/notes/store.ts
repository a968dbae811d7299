// One block list per page, shared by every outliner showing that page (main page, daily feed,
// side panels), with its write queue and the typing timers of its blocks. Sharing it means no
// outliner overwrites another's newer text and an empty page gets exactly one first block.

import type { WriteResult } from '../core/backend/write';
import { deleteBlock, insertBlock, loadBlocks, touchPage, updateBlock } from './api';
import { createWriteQueue, type PageWrite, type WriteQueue } from './queue';
import type { Change, NoteBlock } from './tree';

export const SAVE_DELAY_MS = 400;

export interface PageSnapshot {
  status: 'loading' | 'ready' | 'failed';
  blocks: NoteBlock[];
}

type Listener = () => void;
type SavedListener = (id: string, content: string) => void;

let notifyFailure: () => void = () => {};
/** What a failed write shows; set by the screen. */
export function onSaveFailure(show: () => void) {
  notifyFailure = show;
}

const newId = () => crypto.randomUUID();

export class PageStore {
  readonly pageId: string;
  readonly companyId: string;
  private snapshot: PageSnapshot = { status: 'loading', blocks: [] };
  private listeners = new Set<Listener>();
  private saved = new Set<SavedListener>();
  private timers = new Map<string, ReturnType<typeof setTimeout>>();
  private queue: WriteQueue;
  private loading: Promise<void> | null = null;
  /** The block being edited, whose text survives a reload after a failure. */
  private editing: string | null = null;
  refs = 0;

  constructor(pageId: string, companyId: string) {
    this.pageId = pageId;
    this.companyId = companyId;
    this.queue = createWriteQueue(
      (w) => this.send(w),
      () => {
        notifyFailure();
        void this.reload();
      },
    );
  }

  private send(w: PageWrite) {
    switch (w.op) {
      case 'insert':
        return insertBlock(w.block);
      case 'update':
        return updateBlock(w.id, w.fields);
      case 'delete':
        return deleteBlock(w.id);
      case 'touch':
        // A page's time is a convenience for its list order; a missed touch is no loss.
        return touchPage(this.pageId).then(() => null);
      case 'call':
        return w.run();
    }
  }

  get = () => this.snapshot;

  setEditing(id: string | null) {
    this.editing = id;
  }

  subscribe = (l: Listener) => {
    this.listeners.add(l);
    return () => {
      this.listeners.delete(l);
    };
  };

  onSaved(l: SavedListener) {
    this.saved.add(l);
    return () => {
      this.saved.delete(l);
    };
  }

  private set(next: Partial<PageSnapshot>) {
    this.snapshot = { ...this.snapshot, ...next };
    for (const l of this.listeners) l();
  }

  load(): Promise<void> {
    this.loading ??= this.reload();
    return this.loading;
  }

  private async reload() {
    const keep = this.editing ? this.snapshot.blocks.find((b) => b.id === this.editing) : undefined;
    let blocks: NoteBlock[];
    try {
      blocks = await loadBlocks(this.pageId);
    } catch {
      this.set({ status: 'failed', blocks: [] });
      return;
    }
    if (blocks.length === 0 && this.snapshot.status === 'loading') {
      const first: NoteBlock = {
        id: newId(),
        company_id: this.companyId,
        page_id: this.pageId,
        parent_id: null,
        sort: 0,
        content: '',
        collapsed: false,
      };
      blocks = [first];
      this.queue.push({ op: 'insert', block: first });
    }
    // The edited text is the user's latest: it stays and is written again.
    if (keep && blocks.some((b) => b.id === keep.id && b.content !== keep.content)) {
      blocks = blocks.map((b) => (b.id === keep.id ? { ...b, content: keep.content } : b));
      this.queue.push({ op: 'update', id: keep.id, fields: { content: keep.content } });
    }
    this.set({ status: 'ready', blocks });
  }

  /** Applies a structure change: at once on screen, written now. */
  apply(change: Change | null): Change | null {
    if (!change) return null;
    for (const w of change.writes) if (w.op !== 'insert') this.dropTimer(w.id);
    this.set({ blocks: change.blocks });
    for (const w of change.writes) this.queue.push(w);
    this.queue.push({ op: 'touch' });
    return change;
  }

  /** A typed change: on screen now, written after a pause. */
  type(id: string, content: string) {
    this.set({ blocks: this.snapshot.blocks.map((b) => (b.id === id ? { ...b, content } : b)) });
    this.dropTimer(id);
    this.timers.set(
      id,
      setTimeout(() => {
        this.timers.delete(id);
        this.write(id, true);
      }, SAVE_DELAY_MS),
    );
  }

  private dropTimer(id: string) {
    const t = this.timers.get(id);
    if (t !== undefined) clearTimeout(t);
    this.timers.delete(id);
  }

  private write(id: string, announce: boolean) {
    const block = this.snapshot.blocks.find((b) => b.id === id);
    if (!block) return;
    this.queue.push({ op: 'update', id, fields: { content: block.content } });
    this.queue.push({ op: 'touch' });
    for (const l of this.saved) if (announce) l(id, block.content);
  }

  /** Writes a block's pending text now (leaving the block). */
  flushBlock(id: string) {
    if (!this.timers.has(id)) return;
    this.dropTimer(id);
    // Leaving a block also refreshes its reminder's text.
    this.write(id, true);
  }

  /** Writes every pending text now and resolves once the backend has answered. */
  flush(): Promise<void> {
    for (const id of [...this.timers.keys()]) this.flushBlock(id);
    return this.queue.flush();
  }

  /** Queues another write behind the page's block writes. */
  after(run: () => Promise<WriteResult>) {
    this.queue.push({ op: 'call', run });
  }

  get hasPending() {
    return this.timers.size > 0 || this.queue.pending > 0;
  }
}

const stores = new Map<string, PageStore>();

/** The shared store of a page (made on first use; kept while an outliner retains it). */
export function pageStore(pageId: string, companyId: string): PageStore {
  let store = stores.get(pageId);
  if (!store) {
    store = new PageStore(pageId, companyId);
    stores.set(pageId, store);
  }
  return store;
}

export function retainPage(store: PageStore) {
  if (!stores.has(store.pageId)) stores.set(store.pageId, store);
  store.refs += 1;
}

export function releasePage(store: PageStore) {
  store.refs -= 1;
  if (store.refs > 0) return;
  void store.flush().then(() => {
    if (store.refs === 0 && stores.get(store.pageId) === store) stores.delete(store.pageId);
  });
}

/** Writes every pending text of every open page (the window is hidden or closing). */
export function flushAllPages(): Promise<void> {
  return Promise.all([...stores.values()].map((s) => s.flush())).then(() => undefined);
}

export const openStore = (pageId: string) => stores.get(pageId);

export function newBlockId() {
  return newId();
}
