import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Loader2 } from 'lucide-react';

/** Shows the list a page at a time; a new list length starts over at one page. */
export function useIncremental<T>(items: T[], pageSize = 25) {
  const [state, setState] = useState({ length: items.length, count: pageSize });
  // Reset during render when the length changes, so a shortened list never shows a stale count.
  if (state.length !== items.length) setState({ length: items.length, count: pageSize });
  const count = state.length === items.length ? state.count : pageSize;
  return {
    visible: items.slice(0, count),
    hasMore: count < items.length,
    loadMore: () => setState((s) => ({ ...s, count: Math.min(s.count + pageSize, items.length) })),
  };
}

/** An invisible marker that asks for more when it comes within 200 px of the visible area. */
export function LoadMoreMarker({ onVisible, loading }: { onVisible: () => void; loading?: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const callback = useRef(onVisible);
  useEffect(() => {
    callback.current = onVisible;
  });
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => entries.some((e) => e.isIntersecting) && callback.current(),
      {
        rootMargin: '200px',
      },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return (
    <div ref={ref} aria-hidden={!loading} className="flex justify-center py-2">
      {loading && (
        <span className="flex items-center gap-2 text-xs text-muted">
          <Loader2 className="h-3.5 w-3.5 animate-spin" />
          Cargando más…
        </span>
      )}
    </div>
  );
}

export function IncrementalList<T>({
  items,
  pageSize = 25,
  render,
}: {
  items: T[];
  pageSize?: number;
  render: (visible: T[]) => ReactNode;
}) {
  const { visible, hasMore, loadMore } = useIncremental(items, pageSize);
  return (
    <>
      {render(visible)}
      {hasMore && <LoadMoreMarker key={visible.length} onVisible={loadMore} />}
    </>
  );
}
