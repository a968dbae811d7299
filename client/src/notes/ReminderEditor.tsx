// The small panel under a block that sets, moves or removes its reminder.

import { useState } from 'react';
import { Bell, Trash2 } from 'lucide-react';
import { DatePicker } from '../ui';
import type { NoteReminder } from './api';
import { instantOf, localValue, proposedTime } from './days';

interface Props {
  reminder: NoteReminder | null;
  onSave(instant: string): void;
  onRemove(): void;
  onCancel(): void;
}

export function ReminderEditor({ reminder, onSave, onRemove, onCancel }: Props) {
  const [value, setValue] = useState(() =>
    reminder ? localValue(new Date(reminder.remind_at)) : proposedTime(new Date()),
  );
  const instant = instantOf(value);
  return (
    <div
      className="mt-1 flex flex-wrap items-center gap-2 rounded-md border border-line bg-panel p-2 text-sm"
      data-testid="reminder-editor"
    >
      <span className="flex items-center font-medium">
        <Bell size={14} aria-hidden /> Recordarme…
      </span>
      <DatePicker
        value={value}
        onChange={setValue}
        withTime
        defaultOpen
        clearable={false}
        placeholder="Elegir fecha y hora"
      />
      <span className="ml-auto flex gap-2">
        {reminder && (
          <button
            type="button"
            className="flex items-center text-[#b42318] dark:text-[#e5484d]"
            onClick={onRemove}
          >
            <Trash2 size={14} aria-hidden /> Quitar
          </button>
        )}
        <button type="button" className="text-muted" onClick={onCancel}>
          Cancelar
        </button>
        <button
          type="button"
          className="rounded bg-brand px-2 py-0.5 text-white disabled:opacity-50"
          disabled={!instant}
          onClick={() => instant && onSave(instant)}
        >
          Guardar
        </button>
      </span>
    </div>
  );
}
