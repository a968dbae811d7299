import { useState } from 'react';
import { Check, ChevronDown } from 'lucide-react';
import {
  autoUpdate,
  flip,
  offset,
  shift,
  useClick,
  useDismiss,
  useFloating,
  useInteractions,
  useRole,
} from '@floating-ui/react';
import clsx from 'clsx';

export interface FilterOption {
  value: string;
  label: string;
  color?: string;
}

export interface FilterMenuProps {
  label: string;
  value: string;
  options: FilterOption[];
  onChange: (value: string) => void;
}

function Dot({ color }: { color: string }) {
  return <span className="inline-block h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: color }} />;
}

export function FilterMenu({ label, value, options, onChange }: FilterMenuProps) {
  const [open, setOpen] = useState(false);
  const { refs, floatingStyles, context } = useFloating({
    open,
    onOpenChange: setOpen,
    placement: 'bottom-start',
    middleware: [offset(6), flip(), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  const { getReferenceProps, getFloatingProps } = useInteractions([
    useClick(context),
    useDismiss(context),
    useRole(context, { role: 'listbox' }),
  ]);
  const chosen = options.find((o) => o.value === value);

  let shown;
  if (value === 'todos') shown = <span>Todos</span>;
  else if (value === 'default') shown = <span>Por defecto</span>;
  else
    shown = (
      <span className="flex items-center gap-1.5 text-brand">
        {chosen?.color && <Dot color={chosen.color} />}
        {chosen?.label ?? value}
      </span>
    );

  return (
    <>
      <button
        ref={refs.setReference}
        type="button"
        className="flex items-center gap-1 rounded-xl border border-line bg-panel px-3 py-1.5 text-xs text-ink"
        {...getReferenceProps()}
      >
        <span className="text-muted">{label}:</span>
        {shown}
        <ChevronDown className="h-3.5 w-3.5 text-muted" />
      </button>
      {open && (
        <div
          ref={refs.setFloating}
          style={floatingStyles}
          className="z-50 min-w-44 rounded-xl border border-line bg-panel p-1 shadow-lg"
          {...getFloatingProps()}
        >
          {options.map((o) => (
            <button
              key={o.value}
              type="button"
              role="option"
              aria-selected={o.value === value}
              onClick={() => {
                onChange(o.value);
                setOpen(false);
              }}
              className={clsx(
                'flex w-full items-center gap-2 rounded-lg px-2.5 py-1.5 text-left text-xs hover:bg-slate-100 dark:hover:bg-slate-800',
                o.value === value ? 'font-semibold text-brand' : 'text-ink',
              )}
            >
              {o.color && <Dot color={o.color} />}
              <span className="flex-1">{o.label}</span>
              {o.value === value && <Check className="h-3.5 w-3.5" />}
            </button>
          ))}
        </div>
      )}
    </>
  );
}
