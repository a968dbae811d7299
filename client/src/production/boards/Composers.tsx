import { useEffect, useRef, useState } from 'react';
import { Plus, X } from 'lucide-react';
import clsx from 'clsx';

/** The quick-add composer of a column: stays open and empty after each card. */
export function Composer({ onAdd, onClose }: { onAdd(title: string): Promise<void>; onClose(): void }) {
  const [text, setText] = useState('');
  const box = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const textRef = useRef(text);
  textRef.current = text;

  // Pressing outside closes the composer while it is blank.
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node) && !textRef.current.trim()) onClose();
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [onClose]);

  const add = () => {
    const title = text.trim();
    if (!title) return;
    setText('');
    area.current?.focus();
    void onAdd(title);
  };

  return (
    <div ref={box} className="space-y-1.5" onPointerDown={(e) => e.stopPropagation()}>
      <textarea
        ref={area}
        autoFocus
        rows={2}
        value={text}
        placeholder="Título de la tarea…"
        aria-label="Título de la tarea"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey) {
            e.preventDefault();
            add();
          } else if (e.key === 'Escape') {
            onClose();
          }
        }}
        className="w-full resize-none rounded-xl border border-line bg-panel px-2.5 py-2 text-sm text-ink shadow-sm outline-none focus:border-brand"
      />
      <div className="flex items-center gap-1.5">
        <button
          type="button"
          onClick={add}
          className="rounded-lg bg-brand px-3 py-1 text-xs font-semibold text-white hover:bg-blue-700"
        >
          Añadir
        </button>
        <button
          type="button"
          aria-label="Cerrar"
          onClick={onClose}
          className="rounded-lg p-1 text-muted hover:bg-black/5 hover:text-ink"
        >
          <X aria-hidden className="h-4 w-4" />
        </button>
      </div>
    </div>
  );
}

/** "Añadir columna" after the last column, for managers. */
export function AddColumn({ dark, onCreate }: { dark: boolean; onCreate(name: string): Promise<boolean> }) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const create = async () => {
    if (!name.trim()) return;
    if (await onCreate(name)) {
      setName('');
      setOpen(false);
    }
  };
  const cancel = () => {
    setName('');
    setOpen(false);
  };
  if (!open)
    return (
      <button
        type="button"
        onClick={() => setOpen(true)}
        className={clsx(
          'flex h-11 w-64 shrink-0 items-center gap-1.5 rounded-2xl px-3 text-sm font-medium',
          dark ? 'bg-white/10 text-white hover:bg-white/15' : 'bg-white/50 text-slate-800 hover:bg-white/70',
        )}
      >
        <Plus aria-hidden className="h-4 w-4" />
        Añadir columna
      </button>
    );
  return (
    <div className="w-64 shrink-0 space-y-2 self-start rounded-2xl bg-panel p-2.5 shadow-sm">
      <input
        autoFocus
        value={name}
        placeholder="Nombre de la columna"
        aria-label="Nombre de la columna"
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void create();
          if (e.key === 'Escape') cancel();
        }}
        className="w-full rounded-lg border border-line bg-panel px-2.5 py-1.5 text-sm text-ink outline-none focus:border-brand"
      />
      <div className="flex gap-1.5">
        <button
          type="button"
          onClick={() => void create()}
          className="rounded-lg bg-brand px-3 py-1 text-xs font-semibold text-white hover:bg-blue-700"
        >
          Crear
        </button>
        <button
          type="button"
          onClick={cancel}
          className="rounded-lg px-3 py-1 text-xs font-medium text-muted hover:bg-surface hover:text-ink"
        >
          Cancelar
        </button>
      </div>
    </div>
  );
}
