import { useState, type FormEvent, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { DatePicker, Dialog, buttonClass } from '../ui';
import { backend, type Backend } from '../core/backend/client';
import { cacheKeys } from '../core/cache/keys';
import { createClient, invalidateClientList, updateClient } from './api';
import { EMPTY_CLIENT_FORM, clientFields, clientFormReady, formFromClient, type ClientFormValues } from './clientForm';
import { RETAINER_FREQUENCIES, type ClientRow } from './records';

export interface ClientFormDialogProps {
  companyId: string;
  /** The client to edit; absent for a new one. */
  client?: ClientRow;
  /** The message shown when the backend gives none. */
  fallbackError: string;
  onClose: () => void;
  /** After a failed save, besides the error line in the dialog (the client page toasts it). */
  onFailed?: (message: string) => void;
  /** After a successful save, once the dialog is closed. */
  onSaved?: () => void;
  backendClient?: Backend;
}

export function FormField({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={htmlFor} className="text-xs font-medium text-muted">
        {label}
      </label>
      {children}
    </div>
  );
}

export const inputClass =
  'w-full rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink placeholder:text-muted focus:border-brand focus:outline-none';

/** Creates or edits a client; keeps the typed values and shows the error when the save fails. */
export function ClientFormDialog({
  companyId,
  client,
  fallbackError,
  onClose,
  onFailed,
  onSaved,
  backendClient = backend(),
}: ClientFormDialogProps) {
  const queryClient = useQueryClient();
  const [values, setValues] = useState<ClientFormValues>(() => (client ? formFromClient(client) : EMPTY_CLIENT_FORM));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (change: Partial<ClientFormValues>) => setValues((v) => ({ ...v, ...change }));
  const ready = clientFormReady(values);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || !ready) return;
    setSaving(true);
    setError(null);
    const fields = clientFields(values);
    const failed = client
      ? await updateClient(backendClient, client.id, fields)
      : await createClient(backendClient, companyId, fields);
    setSaving(false);
    if (failed) {
      const message = failed.message ?? fallbackError;
      setError(message);
      onFailed?.(message);
      return;
    }
    if (client) {
      void queryClient.invalidateQueries({ queryKey: cacheKeys.clienteDetalle(client.id) });
      void queryClient.invalidateQueries({ queryKey: cacheKeys.clientes(companyId) });
      void queryClient.invalidateQueries({ queryKey: cacheKeys.clientChoices(companyId) });
    } else {
      void invalidateClientList(queryClient, companyId);
    }
    onClose();
    onSaved?.();
  };

  return (
    <Dialog
      open
      onClose={onClose}
      title={client ? 'Editar cliente' : 'Nuevo cliente'}
      footer={
        <>
          <div className="flex-1" />
          <button type="button" className={buttonClass.secondary} onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" form="client-form" className={buttonClass.primary} disabled={saving || !ready}>
            {saving ? 'Guardando…' : client ? 'Guardar cambios' : 'Crear cliente'}
          </button>
        </>
      }
    >
      <form id="client-form" onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
        <FormField label="Nombre *" htmlFor="client-name">
          <input
            id="client-name"
            required
            autoFocus
            className={inputClass}
            placeholder="Nombre del cliente o empresa"
            value={values.name}
            onChange={(e) => set({ name: e.target.value })}
          />
        </FormField>
        <div className="grid grid-cols-2 gap-4">
          <FormField label="Correo" htmlFor="client-email">
            <input
              id="client-email"
              type="email"
              className={inputClass}
              placeholder="contacto@empresa.com"
              value={values.email}
              onChange={(e) => set({ email: e.target.value })}
            />
          </FormField>
          <FormField label="Teléfono" htmlFor="client-phone">
            <input
              id="client-phone"
              className={inputClass}
              placeholder="+1 809 000 0000"
              value={values.phone}
              onChange={(e) => set({ phone: e.target.value })}
            />
          </FormField>
        </div>
        <FormField label="Notas" htmlFor="client-notes">
          <textarea
            id="client-notes"
            rows={3}
            className={`${inputClass} resize-none`}
            placeholder="Notas internas sobre el cliente…"
            value={values.notes}
            onChange={(e) => set({ notes: e.target.value })}
          />
        </FormField>
        <fieldset className="flex flex-col gap-3 rounded-xl border border-line p-3">
          <legend className="px-1 text-xs font-semibold text-ink">Contrato</legend>
          <div className="grid grid-cols-2 gap-4">
            <FormField label="Renovación">
              <DatePicker value={values.renewalDate} onChange={(renewalDate) => set({ renewalDate })} placeholder="Sin fecha" />
            </FormField>
            <FormField label="Fin contrato">
              <DatePicker
                value={values.contractEndDate}
                onChange={(contractEndDate) => set({ contractEndDate })}
                placeholder="Sin fecha"
              />
            </FormField>
          </div>
          <div className="flex flex-wrap items-center gap-3">
            <label className="flex items-center gap-2 text-sm text-ink">
              <input
                type="checkbox"
                checked={values.retainer}
                onChange={(e) => set({ retainer: e.target.checked })}
                className="h-4 w-4 rounded border-line"
              />
              Cliente con iguala / retainer recurrente
            </label>
            {values.retainer && (
              <select
                aria-label="Frecuencia de la iguala"
                className={`${inputClass} w-auto`}
                value={values.frequency}
                onChange={(e) => set({ frequency: e.target.value })}
              >
                {RETAINER_FREQUENCIES.map((f) => (
                  <option key={f.value} value={f.value}>
                    {f.label}
                  </option>
                ))}
              </select>
            )}
          </div>
        </fieldset>
        {error && (
          <p role="alert" className="rounded-xl border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
            {error}
          </p>
        )}
      </form>
    </Dialog>
  );
}
