import { useState, type ReactNode } from 'react';
import { ChevronDown } from 'lucide-react';
import clsx from 'clsx';

const key = (name: string) => `vemra-charts-open:${name}`;

function readOpen(name: string, fallback: boolean): boolean {
  try {
    const stored = localStorage.getItem(key(name));
    return stored === null ? fallback : stored === '1';
  } catch {
    return fallback;
  }
}

export interface CollapsibleSectionProps {
  title: string;
  subtitle?: string;
  storageName: string;
  defaultOpen?: boolean;
  children: ReactNode;
}

export function CollapsibleSection({
  title,
  subtitle,
  storageName,
  defaultOpen = true,
  children,
}: CollapsibleSectionProps) {
  const [open, setOpen] = useState(() => readOpen(storageName, defaultOpen));
  const toggle = () => {
    const next = !open;
    setOpen(next);
    try {
      localStorage.setItem(key(storageName), next ? '1' : '0');
    } catch {
      // A full or blocked storage only loses the remembered state.
    }
  };
  return (
    <section className="flex flex-col gap-3">
      <button
        type="button"
        onClick={toggle}
        aria-expanded={open}
        className="flex items-center gap-2 text-left"
      >
        <span className="flex-1">
          <span className="block text-sm font-semibold text-ink">{title}</span>
          {subtitle && <span className="block text-xs text-muted">{subtitle}</span>}
        </span>
        <span className="flex items-center gap-1 text-xs text-muted">
          {open ? 'Ocultar' : 'Mostrar'}
          <ChevronDown className={clsx('h-4 w-4 transition-transform', open && 'rotate-180')} />
        </span>
      </button>
      {open && children}
    </section>
  );
}
