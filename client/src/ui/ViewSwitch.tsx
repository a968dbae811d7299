import { LayoutGrid, List } from 'lucide-react';
import clsx from 'clsx';

export type ViewMode = 'cards' | 'table';

const OPTIONS: { value: ViewMode; label: string; icon: typeof List }[] = [
  { value: 'cards', label: 'Tarjetas', icon: LayoutGrid },
  { value: 'table', label: 'Tabla', icon: List },
];

export function ViewSwitch({ value, onChange }: { value: ViewMode; onChange: (value: ViewMode) => void }) {
  return (
    <div className="inline-flex rounded-xl border border-line bg-panel p-0.5" role="group">
      {OPTIONS.map(({ value: v, label, icon: Icon }) => (
        <button
          key={v}
          type="button"
          aria-pressed={value === v}
          onClick={() => onChange(v)}
          className={clsx(
            'flex items-center gap-1.5 rounded-lg px-2.5 py-1 text-xs font-medium',
            value === v ? 'bg-brand/10 text-brand' : 'text-muted hover:text-ink',
          )}
        >
          <Icon className="h-3.5 w-3.5" />
          {label}
        </button>
      ))}
    </div>
  );
}

/** Reads a stored view choice; anything but "table" means cards. */
export function readStoredView(storageKey: string): ViewMode {
  try {
    return localStorage.getItem(storageKey) === 'table' ? 'table' : 'cards';
  } catch {
    return 'cards';
  }
}

export function storeView(storageKey: string, value: ViewMode): void {
  try {
    localStorage.setItem(storageKey, value);
  } catch {
    // Only the remembered choice is lost.
  }
}
