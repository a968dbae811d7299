import { useRef, type ClipboardEvent, type KeyboardEvent } from 'react';
import { X } from 'lucide-react';
import { COMMIT_KEYS, addPasted, commitTyped, type ChipsState } from './model';

/** An address field that collects addresses as removable chips. */
export function EmailChips({
  value,
  onChange,
  placeholder,
}: {
  value: ChipsState;
  onChange(next: ChipsState): void;
  placeholder: string;
}) {
  const field = useRef<HTMLInputElement>(null);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (COMMIT_KEYS.has(event.key)) {
      event.preventDefault();
      onChange(commitTyped(value));
    } else if (event.key === 'Backspace' && value.text === '' && value.chips.length > 0) {
      event.preventDefault();
      onChange({ ...value, chips: value.chips.slice(0, -1) });
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    onChange({ ...value, chips: addPasted(value.chips, event.clipboardData.getData('text')) });
  };

  return (
    <div
      onClick={() => field.current?.focus()}
      className="flex min-h-[52px] flex-wrap items-center gap-2 rounded-2xl border border-line bg-panel px-3 py-2 focus-within:border-brand"
    >
      {value.chips.map((address) => (
        <span
          key={address}
          data-testid="email-chip"
          className="flex items-center gap-1 rounded-full bg-brand/10 py-1 pl-3 pr-1.5 text-sm text-brand"
        >
          {address}
          <button
            type="button"
            aria-label={`Quitar ${address}`}
            onClick={() => onChange({ ...value, chips: value.chips.filter((c) => c !== address) })}
            className="rounded-full p-0.5 hover:bg-brand/15"
          >
            <X aria-hidden className="h-3.5 w-3.5" />
          </button>
        </span>
      ))}
      <input
        ref={field}
        type="text"
        inputMode="email"
        aria-label="Correos de tu equipo"
        value={value.text}
        onChange={(e) => onChange({ ...value, text: e.target.value })}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onBlur={() => onChange(commitTyped(value))}
        placeholder={value.chips.length === 0 ? placeholder : undefined}
        className="min-w-48 flex-1 bg-transparent py-1 text-sm text-ink outline-none placeholder:text-muted"
      />
    </div>
  );
}
