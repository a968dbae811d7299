// The tool panel: a tile per item kind (dragged onto the canvas to create), "Línea" for arrow
// mode, "Más" for the tiles that do not fit, and the trash button at the bottom.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import clsx from 'clsx';
import {
  CheckSquare,
  Columns3,
  FileText,
  Heading1,
  Image,
  Link2,
  MoreHorizontal,
  Palette,
  Spline,
  StickyNote,
  Table2,
  Trash2,
  Video,
  type LucideIcon,
} from 'lucide-react';
import { kindOf, TOOL_ORDER } from './kinds';

const ICONS: Record<string, LucideIcon> = {
  nota: StickyNote,
  todo: CheckSquare,
  enlace: Link2,
  columna: Columns3,
  linea: Spline,
  tabla: Table2,
  color: Palette,
  video: Video,
  documento: FileText,
  titulo: Heading1,
  imagen: Image,
};

const TILE = 58;
const RESERVED = 2 * TILE + 16;

export interface ToolPanelProps {
  canEdit: boolean;
  arrowMode: boolean;
  trashOpen: boolean;
  trashTargeted: boolean;
  onToggleArrowMode: () => void;
  onToggleTrash: () => void;
  onTilePress: (type: string, event: ReactPointerEvent) => void;
  trashButtonRef: (el: HTMLButtonElement | null) => void;
  panelRef: (el: HTMLDivElement | null) => void;
}

export function ToolPanel(props: ToolPanelProps) {
  const { canEdit, arrowMode, trashOpen, trashTargeted, onToggleArrowMode, onToggleTrash, onTilePress } = props;
  const box = useRef<HTMLDivElement | null>(null);
  const [fit, setFit] = useState<number>(TOOL_ORDER.length);
  const [moreOpen, setMoreOpen] = useState(false);

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setFit(Math.max(1, Math.floor((el.clientHeight - RESERVED) / TILE)));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const shown = fit >= TOOL_ORDER.length ? TOOL_ORDER : TOOL_ORDER.slice(0, fit);
  const hidden = TOOL_ORDER.slice(shown.length);

  const tile = (type: string) => {
    const Icon = ICONS[type];
    if (type === 'linea') {
      return (
        <button
          key={type}
          type="button"
          title="Conectar dos elementos con una flecha"
          aria-pressed={arrowMode}
          disabled={!canEdit}
          onClick={onToggleArrowMode}
          className={clsx(
            'flex h-[52px] w-[60px] flex-col items-center justify-center gap-0.5 rounded-md text-[11px] text-ink hover:bg-surface disabled:opacity-50',
            arrowMode && 'bg-brand/15 text-brand ring-1 ring-brand',
          )}
        >
          <Icon aria-hidden className="h-4 w-4" />
          Línea
        </button>
      );
    }
    const label = kindOf(type).label;
    return (
      <button
        key={type}
        type="button"
        title={`Arrastra al lienzo para añadir ${label}`}
        disabled={!canEdit}
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          setMoreOpen(false);
          onTilePress(type, e);
        }}
        className="flex h-[52px] w-[60px] cursor-grab touch-none flex-col items-center justify-center gap-0.5 rounded-md text-[11px] text-ink hover:bg-surface disabled:cursor-default disabled:opacity-50"
      >
        <Icon aria-hidden className="h-4 w-4" />
        {label}
      </button>
    );
  };

  return (
    <div
      ref={(el) => {
        box.current = el;
        props.panelRef(el);
      }}
      data-wall-ui="panel"
      className="absolute bottom-3 left-3 top-3 z-30 flex w-[72px] flex-col items-center gap-1 rounded-lg border border-line bg-panel p-1.5 shadow-md"
    >
      {shown.map(tile)}
      {hidden.length > 0 && (
        <div className="relative">
          <button
            type="button"
            title="Haz clic para ver más elementos"
            aria-expanded={moreOpen}
            onClick={() => setMoreOpen((o) => !o)}
            className="flex h-[52px] w-[60px] flex-col items-center justify-center gap-0.5 rounded-md text-[11px] text-ink hover:bg-surface"
          >
            <MoreHorizontal aria-hidden className="h-4 w-4" />
            Más
          </button>
          {moreOpen && (
            <div className="absolute left-full top-0 z-40 ml-2 grid grid-cols-2 gap-1 rounded-lg border border-line bg-panel p-1.5 shadow-lg">
              {hidden.map(tile)}
            </div>
          )}
        </div>
      )}
      <div className="flex-1" />
      <button
        ref={props.trashButtonRef}
        type="button"
        data-wall-ui="trash-button"
        aria-pressed={trashOpen}
        onClick={onToggleTrash}
        className={clsx(
          'flex h-[52px] w-[60px] flex-col items-center justify-center gap-0.5 rounded-md text-[11px] text-ink hover:bg-surface',
          (trashOpen || trashTargeted) && 'bg-brand/15 text-brand',
          trashTargeted && 'ring-2 ring-danger',
        )}
      >
        <Trash2 aria-hidden className="h-4 w-4" />
        Papelera
      </button>
    </div>
  );
}
