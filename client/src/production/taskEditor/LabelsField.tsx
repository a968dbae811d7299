import { useState } from 'react';
import { closestCenter, DndContext, KeyboardSensor, PointerSensor, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, sortableKeyboardCoordinates, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { Plus, X } from 'lucide-react';
import { backend } from '../../core/backend/client';
import { useToast } from '../../core/toast/ToastProvider';
import { FloatingButton, textOn } from '../../ui';
import { labelColor, labelPriorityOf } from '../records';
import { insertLabel, type LabelDefinitionRow } from './api';
import { createFromEditor, moveLabel } from './labels';

/** The task's labels as chips that drag sideways, the add list and "Gestionar". */
export function LabelsField({
  companyId,
  definitions,
  labels,
  onChange,
  reloadLabels,
  onWritten,
  onManage,
}: {
  companyId: string | null;
  definitions: LabelDefinitionRow[];
  labels: string[];
  onChange: (labels: string[]) => void;
  reloadLabels: () => unknown;
  onWritten: () => void;
  onManage: () => void;
}) {
  const { toast } = useToast();
  const [typed, setTyped] = useState('');
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const free = definitions.filter((d) => !labels.includes(d.name));

  const create = async (close: () => void) => {
    const plan = createFromEditor(typed, definitions, labels);
    if (!plan) return;
    if (plan.create && companyId) {
      onWritten();
      const failed = await insertLabel(backend(), { company_id: companyId, ...plan.create });
      if (failed) toast('No se pudo crear la etiqueta.', 'error');
      await reloadLabels();
    }
    onChange(plan.labels);
    setTyped('');
    close();
  };

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    onChange(moveLabel(labels, labels.indexOf(String(active.id)), labels.indexOf(String(over.id))));
  };

  return (
    <div className="flex flex-wrap items-center gap-1.5">
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
        <SortableContext items={labels} strategy={horizontalListSortingStrategy}>
          {labels.map((name) => (
            <LabelChip
              key={name}
              name={name}
              definitions={definitions}
              onRemove={() => onChange(labels.filter((l) => l !== name))}
            />
          ))}
        </SortableContext>
      </DndContext>
      <FloatingButton
        label="Añadir etiqueta"
        placement="bottom-start"
        panelClassName="w-64"
        className="inline-flex items-center gap-1 rounded-full border border-dashed border-line px-2 py-0.5 text-xs text-muted hover:text-ink"
        button={
          <>
            <Plus aria-hidden className="h-3 w-3" />
            Añadir etiqueta
          </>
        }
      >
        {(close) => (
          <div>
            {free.length === 0 ? (
              <p className="px-2 py-1.5 text-sm text-muted">Sin etiquetas disponibles</p>
            ) : (
              <ul className="max-h-48 overflow-auto">
                {free.map((d) => (
                  <li key={d.id}>
                    <button
                      type="button"
                      onClick={() => {
                        onChange([...labels, d.name]);
                        close();
                      }}
                      className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm hover:bg-surface"
                    >
                      <span aria-hidden className="h-2.5 w-2.5 rounded-full" style={{ background: d.color }} />
                      {d.name}
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <div className="mt-1 flex gap-1 border-t border-line pt-1.5">
              <input
                value={typed}
                onChange={(e) => setTyped(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    void create(close);
                  }
                }}
                placeholder="Crear nueva…"
                aria-label="Crear nueva…"
                className="min-w-0 flex-1 rounded-lg border border-line bg-panel px-2 py-1 text-sm"
              />
              <button
                type="button"
                aria-label="Crear etiqueta"
                onClick={() => void create(close)}
                className="rounded-lg px-2 text-muted hover:bg-surface hover:text-ink"
              >
                <Plus aria-hidden className="h-4 w-4" />
              </button>
            </div>
          </div>
        )}
      </FloatingButton>
      <button type="button" onClick={onManage} className="text-xs font-medium text-brand hover:underline">
        Gestionar
      </button>
    </div>
  );
}

function LabelChip({
  name,
  definitions,
  onRemove,
}: {
  name: string;
  definitions: LabelDefinitionRow[];
  onRemove: () => void;
}) {
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: name });
  const color = labelColor(name, definitions);
  const def = definitions.find((d) => d.name === name);
  const priority = def ? labelPriorityOf(def.priority) : null;
  return (
    <span
      ref={setNodeRef}
      data-testid="task-label"
      style={{ background: color, color: textOn(color), transform: CSS.Translate.toString(transform), transition }}
      className="inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-medium"
    >
      {/* The chip's name is its drag handle; the remove button stays a control of its own. */}
      <span className="cursor-grab" {...attributes} {...listeners}>
        {name}
        {priority && priority.weight > 0 && (
          <span title={`Prioridad ${priority.label}`} className="ml-1 font-bold">
            {'!'.repeat(priority.weight)}
          </span>
        )}
      </span>
      <button
        type="button"
        aria-label={`Quitar ${name}`}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={onRemove}
        className="opacity-80 hover:opacity-100"
      >
        <X aria-hidden className="h-3 w-3" />
      </button>
    </span>
  );
}
