import { useEffect, useRef } from 'react';
import type { RealtimeChannel } from '@supabase/supabase-js';
import { backend, type Backend } from '../backend/client';

export interface ChannelTable {
  table: string;
  /** Row filter in the backend's form, e.g. `board_id=eq.` followed by the id. */
  filter?: string;
}

/**
 * Calls `run` once `delayMs` after the last trigger: a burst of change events (a drag that writes
 * several rows) turns into one reload.
 */
export function createCoalescer(run: () => void, delayMs: number) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    trigger() {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        run();
      }, delayMs);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

/** One row change as the realtime service reports it. */
export interface RowChange {
  table: string;
  eventType: 'INSERT' | 'UPDATE' | 'DELETE';
  new: Record<string, unknown>;
  old: Record<string, unknown>;
}

/** Channels being removed, by name. */
const leavingChannels = new Map<string, Promise<unknown>>();

/**
 * Opens the realtime channel `name`, subscribed to every kind of row change of the given tables
 * in schema "public", and answers the function that closes it. The client hands out the channel
 * of a name until its removal is complete, so a channel reopened meanwhile (a screen shown again)
 * waits for the previous one to leave rather than getting the one that is leaving.
 */
export function openChannel(
  client: Backend,
  name: string,
  tables: readonly ChannelTable[],
  onChange: (change: RowChange) => void,
): () => void {
  let channel: RealtimeChannel | null = null;
  let closed = false;
  const open = () => {
    if (closed) return;
    let next = client.channel(name);
    for (const { table, filter } of tables) {
      next = next.on(
        'postgres_changes',
        { event: '*', schema: 'public', table, ...(filter ? { filter } : {}) },
        (payload) => onChange(payload as unknown as RowChange),
      );
    }
    channel = next.subscribe();
  };
  const leaving = leavingChannels.get(name);
  if (leaving) void leaving.then(open);
  else open();
  return () => {
    closed = true;
    if (!channel) return;
    const removal: Promise<unknown> = client
      .removeChannel(channel)
      .catch((error: unknown) => console.warn('Error al cerrar el canal:', name, error))
      .then(() => {
        if (leavingChannels.get(name) === removal) leavingChannels.delete(name);
      });
    leavingChannels.set(name, removal);
  };
}

/**
 * One realtime channel for the screen that calls it (see `openChannel`), closed when the screen
 * goes away or the name changes. `onChange` runs after `delayMs` of quiet (0: on every event).
 */
export function useRealtimeChannel(
  name: string | null,
  tables: readonly ChannelTable[],
  onChange: () => void,
  delayMs = 0,
  client: Backend = backend(),
): void {
  const onChangeRef = useRef(onChange);
  useEffect(() => {
    onChangeRef.current = onChange;
  });
  const tablesKey = JSON.stringify(tables);

  useEffect(() => {
    if (!name) return;
    const coalescer = createCoalescer(() => onChangeRef.current(), delayMs);
    const notify = delayMs > 0 ? coalescer.trigger : () => onChangeRef.current();
    const close = openChannel(client, name, JSON.parse(tablesKey) as ChannelTable[], notify);
    return () => {
      coalescer.cancel();
      close();
    };
  }, [name, tablesKey, delayMs, client]);
}
