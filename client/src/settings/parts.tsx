import type { ReactNode } from 'react';
import { buttonClass } from '../ui';
import clsx from 'clsx';

export const messageOf = (e: unknown, fallback: string) =>
  e instanceof Error && e.message ? e.message : e && typeof e === 'object' && 'message' in e && typeof e.message === 'string' && e.message ? e.message : fallback;

export const inputClass =
  'w-full rounded-lg border border-line bg-panel px-3 py-2 text-sm text-ink placeholder:text-muted outline-none focus:border-brand focus:ring-2 focus:ring-brand/20 disabled:opacity-60';
export const smallButtonClass =
  'inline-flex items-center justify-center gap-1.5 rounded-lg border border-line bg-panel px-3 py-1.5 text-sm font-medium text-ink hover:bg-surface disabled:cursor-not-allowed disabled:opacity-50';
export const primarySmallClass =
  'inline-flex items-center justify-center gap-1.5 rounded-lg bg-brand px-3 py-1.5 text-sm font-medium text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50';

/** One section of a long settings page; its id is the anchor the navigation scrolls to. */
export function SettingsSection({
  id,
  title,
  description,
  actions,
  children,
}: {
  id?: string;
  title: string;
  description?: ReactNode;
  actions?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section id={id} aria-labelledby={id ? `${id}-title` : undefined} className="scroll-mt-4 py-8 first:pt-2">
      <div className="mb-4 flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <h2 id={id ? `${id}-title` : undefined} className="text-lg font-semibold text-ink">
            {title}
          </h2>
          {description && <p className="mt-0.5 text-sm text-muted">{description}</p>}
        </div>
        {actions}
      </div>
      <div className="divide-y divide-line rounded-2xl border border-line bg-panel">{children}</div>
    </section>
  );
}

/** A label and its description on the left, the control on the right. */
export function SettingsRow({
  label,
  description,
  children,
  danger,
}: {
  label: string;
  description?: ReactNode;
  children: ReactNode;
  danger?: boolean;
}) {
  return (
    <div className="flex flex-wrap items-center gap-4 px-5 py-4">
      <div className="min-w-48 flex-1">
        <p className={clsx('text-sm font-medium', danger ? 'text-red-600 dark:text-red-400' : 'text-ink')}>{label}</p>
        {description && <p className="mt-0.5 text-sm text-muted">{description}</p>}
      </div>
      <div className="flex flex-wrap items-center gap-2">{children}</div>
    </div>
  );
}

export function Switch({
  checked,
  onChange,
  label,
  disabled,
}: {
  checked: boolean;
  onChange(next: boolean): void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={clsx(
        'relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors disabled:opacity-50',
        checked ? 'bg-brand' : 'bg-slate-300 dark:bg-slate-600',
      )}
    >
      <span
        aria-hidden
        className={clsx(
          'inline-block h-5 w-5 rounded-full bg-white shadow transition-transform',
          checked ? 'translate-x-5' : 'translate-x-0.5',
        )}
      />
    </button>
  );
}


/** "Cancelar" and the submit button of a dialog whose form is `form`. */
export function DialogActions({
  form,
  onCancel,
  label,
  busyLabel,
  busy,
  disabled,
  danger,
}: {
  form: string;
  onCancel(): void;
  label: string;
  busyLabel: string;
  busy: boolean;
  disabled?: boolean;
  danger?: boolean;
}) {
  return (
    <div className="ml-auto flex gap-2">
      <button type="button" className={buttonClass.secondary} onClick={onCancel}>
        Cancelar
      </button>
      <button
        type="submit"
        form={form}
        className={danger ? buttonClass.danger : buttonClass.primary}
        disabled={busy || disabled}
      >
        {busy ? busyLabel : label}
      </button>
    </div>
  );
}

/** A settings row with one text field and its "Guardar" button. */
export function TextSaveRow({
  label,
  description,
  value,
  onChange,
  saving,
  onSave,
  required,
}: {
  label: string;
  description: string;
  value: string;
  onChange(value: string): void;
  saving: boolean;
  onSave(): void;
  required?: boolean;
}) {
  return (
    <SettingsRow label={label} description={description}>
      <form
        className="flex items-center gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          onSave();
        }}
      >
        <input
          required={required}
          aria-label={label}
          placeholder={label}
          className={`${inputClass} w-64`}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
        <button type="submit" className={primarySmallClass} disabled={saving}>
          {saving ? 'Guardando…' : 'Guardar'}
        </button>
      </form>
    </SettingsRow>
  );
}
