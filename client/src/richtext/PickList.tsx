import { useEffect, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import clsx from 'clsx';
import { FloatingAt } from './FloatingAt';

/** Handles a key while a menu of the editor is open; true when it used the key. */
export type KeyHandler = (event: KeyboardEvent) => boolean;

/**
 * A list drawn at a place in the text. The editor passes its keys on through `keysRef`: arrows move
 * the highlight (wrapping), Enter chooses; Escape calls `onEscape`. A new list
 * (another `listKey`) highlights its first entry.
 */
export function PickMenu<T>({
  label,
  rect,
  items,
  listKey,
  choose,
  render,
  empty,
  keysRef,
  onEscape,
}: {
  label: string;
  rect: () => DOMRect | null;
  items: T[];
  listKey: string;
  choose: (item: T) => void;
  render: (item: T) => ReactNode;
  empty?: string;
  keysRef: MutableRefObject<KeyHandler | null>;
  onEscape: () => void;
}) {
  // The highlight belongs to one list; another list starts at its first entry.
  const [highlight, setHighlight] = useState({ listKey, index: 0 });
  const index = highlight.listKey === listKey ? highlight.index : 0;
  const setIndex = (i: number) => setHighlight({ listKey, index: i });
  const at = items.length ? Math.min(index, items.length - 1) : 0;

  useEffect(() => {
    keysRef.current = (event) => {
      if (!items.length) return false;
      if (event.key === 'ArrowDown') setIndex((at + 1) % items.length);
      else if (event.key === 'ArrowUp') setIndex((at - 1 + items.length) % items.length);
      else if (event.key === 'Enter') choose(items[at]);
      else return false;
      return true;
    };
    return () => {
      keysRef.current = null;
    };
  });

  // Escape is taken before anything else sees it: a surrounding dialog would otherwise close,
  // and mark the key as handled so that the editor ignores it.
  const escape = useRef(onEscape);
  useEffect(() => {
    escape.current = onEscape;
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || !escape.current) return;
      event.preventDefault();
      event.stopPropagation();
      escape.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  return (
    <FloatingAt rect={rect} label={label}>
      <ul
        role="listbox"
        aria-label={label}
        className="max-h-72 min-w-56 overflow-auto rounded-xl border border-line bg-panel p-1 shadow-xl"
      >
        {items.length === 0 && empty && <li className="px-3 py-2 text-sm text-muted">{empty}</li>}
        {items.map((item, i) => (
          <li
            key={i}
            role="option"
            aria-selected={i === at}
            onMouseEnter={() => setIndex(i)}
            onClick={() => choose(item)}
            className={clsx(
              'flex cursor-pointer items-center gap-2 rounded-lg px-2.5 py-1.5 text-sm',
              i === at ? 'bg-brand/10 text-brand' : 'text-ink',
            )}
          >
            {render(item)}
          </li>
        ))}
      </ul>
    </FloatingAt>
  );
}
