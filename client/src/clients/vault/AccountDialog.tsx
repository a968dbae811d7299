import { useState, type FormEvent } from 'react';
import { Dialog, buttonClass } from '../../ui';
import { FormField, inputClass } from '../ClientFormDialog';
import { PLATFORMS, platformOf } from '../records';
import { EMPTY_ACCOUNT_FORM, type AccountFormValues } from './vaultForm';

export interface AccountDialogProps {
  /** The values to start from (an edited account's, with an empty password). */
  initial?: AccountFormValues;
  editing: boolean;
  /** Answers an error message to show, or null once saved. */
  onSave: (values: AccountFormValues) => Promise<string | null>;
  onClose: () => void;
}

export function AccountDialog({ initial, editing, onSave, onClose }: AccountDialogProps) {
  const [values, setValues] = useState<AccountFormValues>(initial ?? EMPTY_ACCOUNT_FORM);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (change: Partial<AccountFormValues>) => setValues((v) => ({ ...v, ...change }));
  // An account stored under a key outside the catalogue keeps it as a choice.
  const choices = PLATFORMS.some((p) => p.key === values.platform) ? PLATFORMS : [...PLATFORMS, platformOf(values.platform)];

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    setSaving(true);
    setError(null);
    const failed = await onSave(values);
    setSaving(false);
    // On failure everything typed stays, the password too.
    if (failed) setError(failed);
  };

  return (
    <Dialog
      open
      onClose={onClose}
      title={editing ? 'Editar acceso' : 'Nuevo acceso'}
      footer={
        <>
          <div className="flex-1" />
          <button type="button" className={buttonClass.secondary} onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" form="account-form" className={buttonClass.primary} disabled={saving}>
            {saving ? 'Guardando…' : 'Guardar'}
          </button>
        </>
      }
    >
      <form id="account-form" autoComplete="off" onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
        <FormField label="Plataforma" htmlFor="account-platform">
          <select
            id="account-platform"
            className={inputClass}
            value={values.platform}
            onChange={(e) => set({ platform: e.target.value })}
          >
            {choices.map((p) => (
              <option key={p.key} value={p.key}>
                {p.label}
              </option>
            ))}
          </select>
        </FormField>
        <FormField label="Usuario / handle" htmlFor="account-handle">
          <input
            id="account-handle"
            className={inputClass}
            placeholder="@cuenta"
            value={values.handle}
            onChange={(e) => set({ handle: e.target.value })}
          />
        </FormField>
        <FormField label="URL del perfil" htmlFor="account-url">
          <input
            id="account-url"
            className={inputClass}
            placeholder="https://"
            value={values.profileUrl}
            onChange={(e) => set({ profileUrl: e.target.value })}
          />
        </FormField>
        <FormField label="Email de acceso" htmlFor="account-email">
          <input
            id="account-email"
            className={inputClass}
            autoComplete="off"
            value={values.loginEmail}
            onChange={(e) => set({ loginEmail: e.target.value })}
          />
        </FormField>
        <FormField label="Contraseña / token (opcional)" htmlFor="account-password">
          <input
            id="account-password"
            type="password"
            autoComplete="new-password"
            className={inputClass}
            placeholder={editing ? 'Déjalo en blanco para conservar la actual' : 'Se guarda cifrado'}
            value={values.password}
            onChange={(e) => set({ password: e.target.value })}
          />
        </FormField>
        <FormField label="Notas (2FA, recuperación, etc.)" htmlFor="account-notes">
          <textarea
            id="account-notes"
            rows={2}
            className={`${inputClass} resize-none`}
            value={values.notes}
            onChange={(e) => set({ notes: e.target.value })}
          />
        </FormField>
        {error && (
          <p role="alert" className="rounded-xl border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
            {error}
          </p>
        )}
      </form>
    </Dialog>
  );
}
