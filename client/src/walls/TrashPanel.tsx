// The wall's trash: trashed items as small read-only cards, dragged back onto the canvas to
// restore them; "Vaciar" deletes them for good after a second click within 3 seconds.

import { useEffect, useState, type PointerEvent as ReactPointerEvent } from 'react';
import clsx from 'clsx';
import { kindOf } from './kinds';
import { rendererFor } from './registry';
import type { WallItem } from './types';

const ARM_MS = 3000;
const noop = () => {};
const noUpload = () => Promise.reject(new Error('read-only'));

export interface TrashPanelProps {
  listed: WallItem[];
  heldOf: (id: string) => WallItem[];
  canEdit: boolean;
  targeted: boolean;
  onEmpty: () => void;
  onCardPress: (item: WallItem, event: ReactPointerEvent<HTMLElement>) => void;
  panelRef: (el: HTMLDivElement | null) => void;
}

function TrashCard({ item }: { item: WallItem }) {
  const Body = rendererFor(item.type).Body;
  return (
    <Body
      item={item}
      readOnly
      selected={false}
      editing={false}
      lifting={false}
      zoom={1}
      colours={null}
      onContentChange={noop}
      onBeginEdit={noop}
      onEndEdit={noop}
      onEditorReady={noop}
      uploadImage={noUpload}
      localPreview={null}
    />
  );
}

export function TrashPanel({ listed, heldOf, canEdit, targeted, onEmpty, onCardPress, panelRef }: TrashPanelProps) {
  const [armed, setArmed] = useState(false);
  useEffect(() => {
    if (!armed) return;
    const t = window.setTimeout(() => setArmed(false), ARM_MS);
    return () => window.clearTimeout(t);
  }, [armed]);

  return (
    <section
      ref={panelRef}
      aria-label="Papelera"
      data-wall-ui="trash"
      className={clsx(
        'absolute bottom-3 left-[92px] top-3 z-30 flex w-[260px] flex-col rounded-lg border border-line bg-panel shadow-lg',
        targeted && 'ring-2 ring-danger',
      )}
    >
      <header className="flex items-center justify-between border-b border-line px-3 py-2">
        <h2 className="text-sm font-semibold text-ink">Papelera</h2>
        {canEdit && listed.length > 0 && (
          <button
            type="button"
            className={clsx('rounded px-2 py-1 text-xs font-semibold', armed ? 'bg-danger text-white' : 'text-danger hover:bg-surface')}
            onClick={() => {
              if (!armed) return setArmed(true);
              setArmed(false);
              onEmpty();
            }}
          >
            {armed ? '¿Seguro?' : 'Vaciar'}
          </button>
        )}
      </header>
      <ul className="flex flex-1 flex-col gap-2 overflow-y-auto p-3">
        {listed.length === 0 && <li className="text-sm text-muted">La papelera está vacía</li>}
        {listed.map((item) => (
          <li
            key={item.id}
            data-trash-id={item.id}
            title={canEdit ? 'Arrastra al lienzo para restaurar' : undefined}
            onPointerDown={canEdit ? (e) => onCardPress(item, e) : undefined}
            className={clsx(
              'overflow-x-auto rounded-sm border border-line bg-surface text-sm text-ink',
              canEdit && 'cursor-grab touch-none',
            )}
            style={{ minHeight: 48, maxHeight: 180 }}
          >
            {item.type === 'columna' ? (
              <div className="p-2">
                <p className="font-semibold">{typeof item.content.title === 'string' && item.content.title ? item.content.title : 'Columna'}</p>
                <ul className="mt-1 flex flex-col gap-1">
                  {heldOf(item.id).map((h) => (
                    <li key={h.id} className="rounded-sm border border-line px-2 py-1 text-xs">
                      {kindOf(h.type).label}
                    </li>
                  ))}
                </ul>
              </div>
            ) : (
              <div className="pointer-events-none">
                <TrashCard item={item} />
              </div>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
