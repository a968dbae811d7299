import { useState } from 'react';
import { Check, Plus, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import { backend } from '../../core/backend/client';
import { useSession } from '../../core/session/SessionProvider';
import { useToast } from '../../core/toast/ToastProvider';
import { Dialog, textOn, useConfirm } from '../../ui';
import { LABEL_PALETTE, LABEL_PRIORITIES, type LabelPriority } from '../records';
import { deleteLabel, insertLabel, updateLabel, type LabelDefinitionRow } from './api';
import { createFromManager } from './labels';

export interface LabelsManagerProps {
  definitions: LabelDefinitionRow[];
  /** Reads the definitions again; called after every write. */
  reload: () => unknown;
  onClose: () => void;
  companyId?: string | null;
}

/** "Gestionar etiquetas": every change is written at once and the definitions reload. */
export function LabelsManager({ definitions, reload, onClose, companyId: given }: LabelsManagerProps) {
  const { activeCompanyId } = useSession();
  const companyId = given === undefined ? activeCompanyId : given;
  const { toast } = useToast();
  const { dialog, ask } = useConfirm();
  const [name, setName] = useState('');
  const [color, setColor] = useState<string>(LABEL_PALETTE[0]);

  const write = async (work: Promise<unknown>, failText: string) => {
    if (await work) toast(failText, 'error');
    await reload();
  };

  const add = async () => {
    const plan = createFromManager(name, color, definitions);
    setName('');
    if (!plan || !companyId) return;
    await write(insertLabel(backend(), { company_id: companyId, ...plan }), 'No se pudo crear la etiqueta.');
  };

  const remove = async (d: LabelDefinitionRow) => {
    const yes = await ask(`¿Eliminar la etiqueta "${d.name}"? No se quitará de las tarjetas que ya la tienen.`);
    if (yes) await write(deleteLabel(backend(), d.id), 'No se pudo eliminar la etiqueta.');
  };

  return (
    <Dialog open onClose={onClose} title="Gestionar etiquetas">
      {definitions.length === 0 ? (
        <p className="pb-4 text-sm text-muted">Aún no hay etiquetas. Crea la primera abajo.</p>
      ) : (
        <ul className="space-y-3 pb-4">
          {definitions.map((d) => (
            <li key={d.id} data-testid="label-definition" className="space-y-2 rounded-xl border border-line p-3">
              <div className="flex items-center gap-2">
                <span className="rounded-full px-2 py-0.5 text-xs font-medium" style={{ background: d.color, color: textOn(d.color) }}>
                  {d.name}
                </span>
                <span className="flex-1" />
                <button
                  type="button"
                  aria-label={`Eliminar ${d.name}`}
                  onClick={() => void remove(d)}
                  className="rounded-lg p-1 text-muted hover:bg-surface hover:text-red-600 dark:hover:text-red-400"
                >
                  <Trash2 aria-hidden className="h-4 w-4" />
                </button>
              </div>
              <Swatches
                current={d.color}
                onPick={(c) => void write(updateLabel(backend(), d.id, { color: c }), 'No se pudo cambiar la etiqueta.')}
                name={d.name}
              />
              <div className="flex flex-wrap gap-1.5" role="group" aria-label={`Prioridad de ${d.name}`}>
                {LABEL_PRIORITIES.map((p) => {
                  const on = (d.priority || 'ninguna') === p.value;
                  return (
                    <button
                      key={p.value}
                      type="button"
                      aria-pressed={on}
                      onClick={() =>
                        void write(
                          updateLabel(backend(), d.id, { priority: p.value as LabelPriority }),
                          'No se pudo cambiar la etiqueta.',
                        )
                      }
                      className={clsx(
                        'inline-flex items-center gap-1 rounded-lg border px-2 py-0.5 text-xs font-medium',
                        on ? '' : 'border-line text-muted hover:text-ink',
                      )}
                      style={on ? { background: p.color, borderColor: p.color, color: textOn(p.color) } : undefined}
                    >
                      {on && <Check aria-hidden className="h-3 w-3" />}
                      {p.label}
                    </button>
                  );
                })}
              </div>
            </li>
          ))}
        </ul>
      )}
      <div className="space-y-2 border-t border-line pt-4">
        <Swatches current={color} onPick={setColor} name="la nueva etiqueta" />
        <div className="flex gap-2">
          <input
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && name.trim()) {
                e.preventDefault();
                void add();
              }
            }}
            placeholder="Nombre de la etiqueta…"
            aria-label="Nombre de la etiqueta…"
            className="min-w-0 flex-1 rounded-xl border border-line bg-panel px-3 py-2 text-sm"
          />
          <button
            type="button"
            aria-label="Añadir etiqueta"
            disabled={!name.trim()}
            onClick={() => void add()}
            className="rounded-xl bg-brand px-3 text-white disabled:opacity-50"
          >
            <Plus aria-hidden className="h-4 w-4" />
          </button>
        </div>
      </div>
      {dialog}
    </Dialog>
  );
}

function Swatches({ current, onPick, name }: { current: string; onPick: (c: string) => void; name: string }) {
  return (
    <div className="flex flex-wrap gap-1.5" role="group" aria-label={`Color de ${name}`}>
      {LABEL_PALETTE.map((c) => (
        <button
          key={c}
          type="button"
          aria-label={c}
          aria-pressed={c.toLowerCase() === current.toLowerCase()}
          onClick={() => onPick(c)}
          className={clsx(
            'h-5 w-5 rounded-full',
            c.toLowerCase() === current.toLowerCase() && 'ring-2 ring-ink ring-offset-2 ring-offset-panel',
          )}
          style={{ background: c }}
        />
      ))}
    </div>
  );
}
