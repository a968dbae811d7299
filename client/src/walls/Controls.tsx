// Zoom and view controls at the bottom right: the main button resets to 100 %; while the
// pointer rests on it a column of further buttons shows.

import { useState } from 'react';
import clsx from 'clsx';
import { Magnet, Maximize, Minimize, Minus, Plus, Scan, ZoomIn } from 'lucide-react';

export interface ControlsProps {
  guides: boolean;
  focused: boolean;
  percent: string | null;
  onGuides: () => void;
  onZoomIn: () => void;
  onZoomOut: () => void;
  onFit: () => void;
  onReset: () => void;
  onFocus: () => void;
}

const round = 'flex h-9 w-9 items-center justify-center rounded-full border border-line bg-panel text-ink shadow hover:bg-surface';

export function Controls(p: ControlsProps) {
  const [open, setOpen] = useState(false);
  return (
    <div
      data-wall-ui="controls"
      className="absolute bottom-4 right-4 z-30 flex flex-col items-center gap-2"
      onPointerEnter={() => setOpen(true)}
      onPointerLeave={() => setOpen(false)}
      onFocus={() => setOpen(true)}
    >
      {open && (
        <div className="flex flex-col items-center gap-2">
          <button type="button" title="Guías inteligentes (imán)" aria-label="Guías inteligentes (imán)" aria-pressed={p.guides}
            onClick={p.onGuides} className={clsx(round, p.guides && 'bg-brand/15 text-brand ring-1 ring-brand')}>
            <Magnet aria-hidden className="h-4 w-4" />
          </button>
          <button type="button" title="Acercar" aria-label="Acercar" onClick={p.onZoomIn} className={round}>
            <Plus aria-hidden className="h-4 w-4" />
          </button>
          <button type="button" title="Alejar" aria-label="Alejar" onClick={p.onZoomOut} className={round}>
            <Minus aria-hidden className="h-4 w-4" />
          </button>
          <button type="button" title="Ajustar al contenido" aria-label="Ajustar al contenido" onClick={p.onFit} className={round}>
            <Scan aria-hidden className="h-4 w-4" />
          </button>
          <button type="button" title={p.focused ? 'Salir de enfoque' : 'Modo enfoque'} aria-label={p.focused ? 'Salir de enfoque' : 'Modo enfoque'}
            onClick={p.onFocus} className={round}>
            {p.focused ? <Minimize aria-hidden className="h-4 w-4" /> : <Maximize aria-hidden className="h-4 w-4" />}
          </button>
        </div>
      )}
      <div className="flex items-center gap-2">
        {p.percent && (
          <span role="status" className="rounded bg-ink px-2 py-1 text-xs font-semibold text-surface" data-testid="wall-zoom">
            {p.percent}
          </span>
        )}
        <button type="button" title="Opciones (pasa el mouse) · clic: zoom 100%" aria-label="Opciones (pasa el mouse) · clic: zoom 100%"
          onClick={p.onReset} className="flex h-11 w-11 items-center justify-center rounded-full bg-brand text-white shadow-lg">
          <ZoomIn aria-hidden className="h-5 w-5" />
        </button>
      </div>
    </div>
  );
}
