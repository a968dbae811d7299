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

/**
 * One realtime channel for the screen that calls it: named `scope:id`, subscribed to every kind of
 * row change of the given tables in schema "public", removed when the screen goes away or the name
 * changes. `onChange` runs after `delayMs` of quiet (0: on every event).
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
    const wanted = JSON.parse(tablesKey) as ChannelTable[];
    const coalescer = createCoalescer(() => onChangeRef.current(), delayMs);
    const notify = delayMs > 0 ? coalescer.trigger : () => onChangeRef.current();
    let channel: RealtimeChannel = client.channel(name);
    for (const { table, filter } of wanted) {
      channel = channel.on(
        'postgres_changes',
        { event: '*', schema: 'public', table, ...(filter ? { filter } : {}) },
        notify,
      );
    }
    channel.subscribe();
    return () => {
      coalescer.cancel();
      void client.removeChannel(channel);
    };
  }, [name, tablesKey, delayMs, client]);
}
