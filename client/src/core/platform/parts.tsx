// Small pieces the console's tabs share: the delayed search, the pagination control, the
// spinner and a picture-or-initial badge.
import { useEffect, useState } from 'react';
import { ChevronLeft, ChevronRight, Loader2 } from 'lucide-react';
import { initial, pageRange } from './formats';

/** `value` once it has stopped changing for `ms`. */
export function useSettled<T>(value: T, ms = 350): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return settled;
}

/** A page number that goes back to the first whenever `filter` changes. */
export function usePageFor(filter: string): [number, (page: number) => void] {
  const [state, setState] = useState({ filter, page: 0 });
  const page = state.filter === filter ? state.page : 0;
  return [page, (next) => setState({ filter, page: next })];
}

export function Spinner({ label = 'Cargando' }: { label?: string }) {
  return (
    <div role="status" aria-label={label} className="flex justify-center py-10">
      <Loader2 aria-hidden className="h-6 w-6 animate-spin text-muted" />
    </div>
  );
}

export function Pagination({
  page,
  size,
  total,
  onPage,
}: {
  page: number;
  size: number;
  total: number;
  onPage: (page: number) => void;
}) {
  const range = pageRange(page, size, total);
  if (!range) return null;
  const button =
    'inline-flex h-8 w-8 items-center justify-center rounded-lg border border-line bg-panel text-ink hover:bg-surface disabled:cursor-not-allowed disabled:opacity-40';
  return (
    <nav aria-label="Paginación" className="flex items-center justify-between gap-3 pt-3 text-sm text-muted">
      <span>{range.text}</span>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className={button}
          aria-label="Página anterior"
          disabled={!range.hasPrevious}
          onClick={() => onPage(page - 1)}
        >
          <ChevronLeft aria-hidden className="h-4 w-4" />
        </button>
        <span className="tabular-nums text-ink">{range.shown}</span>
        <button
          type="button"
          className={button}
          aria-label="Página siguiente"
          disabled={!range.hasNext}
          onClick={() => onPage(page + 1)}
        >
          <ChevronRight aria-hidden className="h-4 w-4" />
        </button>
      </div>
    </nav>
  );
}

/** A picture when there is one, else the initial of the first text present. */
export function Badge({
  picture,
  texts,
  size = 'h-9 w-9',
  rounded = 'rounded-full',
}: {
  picture?: string | null;
  texts: (string | null | undefined)[];
  size?: string;
  rounded?: string;
}) {
  if (picture) return <img src={picture} alt="" className={`${size} ${rounded} shrink-0 object-cover`} />;
  return (
    <span
      aria-hidden
      className={`${size} ${rounded} inline-flex shrink-0 items-center justify-center bg-surface text-sm font-semibold text-ink`}
    >
      {initial(...texts)}
    </span>
  );
}

export function SearchField({
  value,
  onChange,
  placeholder,
}: {
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
}) {
  return (
    <input
      type="search"
      value={value}
      onChange={(e) => onChange(e.target.value)}
      placeholder={placeholder}
      aria-label={placeholder}
      className="w-full max-w-md rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink placeholder:text-muted"
    />
  );
}
