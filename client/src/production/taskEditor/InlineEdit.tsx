import { useRef } from 'react';
import { renamed } from './subtasks';

/**
 * A name edited in place: Enter or leaving saves a trimmed, non-empty, changed value; Escape
 * cancels (and is not passed on to the dialog).
 */
export function InlineEdit({
  value,
  label,
  onSave,
  onDone,
}: {
  value: string;
  label: string;
  onSave: (value: string) => void;
  onDone: () => void;
}) {
  const cancelled = useRef(false);
  return (
    <input
      autoFocus
      data-own-escape
      defaultValue={value}
      aria-label={label}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
        if (e.key === 'Escape') {
          cancelled.current = true;
          onDone();
        }
      }}
      onBlur={(e) => {
        if (cancelled.current) return;
        onDone();
        const next = renamed(e.target.value, value);
        if (next) onSave(next);
      }}
      className="min-w-0 flex-1 rounded border border-line bg-panel px-1.5 py-0.5 text-sm"
    />
  );
}
