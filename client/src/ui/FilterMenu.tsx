import * as Menu from '@radix-ui/react-dropdown-menu';
import { Check, ChevronDown } from 'lucide-react';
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
  return (
    <span
      aria-hidden
      className="inline-block h-2 w-2 shrink-0 rounded-full"
      style={{ backgroundColor: color }}
    />
  );
}

/** A menu button whose text ("Estado: Activo") is its accessible name; the options are radio items. */
export function FilterMenu({ label, value, options, onChange }: FilterMenuProps) {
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
    <Menu.Root modal={false}>
      <Menu.Trigger className="flex items-center gap-1 rounded-xl border border-line bg-panel px-3 py-1.5 text-xs text-ink">
        <span className="text-muted">{label}:</span> {shown}
        <ChevronDown aria-hidden className="h-3.5 w-3.5 text-muted" />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          align="start"
          sideOffset={6}
          aria-label={label}
          className="z-50 min-w-44 rounded-xl border border-line bg-panel p-1 shadow-lg"
        >
          <Menu.RadioGroup value={value} onValueChange={onChange}>
            {options.map((o) => (
              <Menu.RadioItem
                key={o.value}
                value={o.value}
                className={clsx(
                  'flex w-full cursor-default items-center gap-2 rounded-lg px-2.5 py-1.5 text-left text-xs outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800',
                  o.value === value ? 'font-semibold text-brand' : 'text-ink',
                )}
              >
                {o.color && <Dot color={o.color} />}
                <span className="flex-1">{o.label}</span>
                <Menu.ItemIndicator>
                  <Check aria-hidden className="h-3.5 w-3.5" />
                </Menu.ItemIndicator>
              </Menu.RadioItem>
            ))}
          </Menu.RadioGroup>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
