import { useEffect, useState, type FormEvent } from 'react';
import { CircleCheck } from 'lucide-react';
import { backend, type Backend } from '../backend/client';
import { useSession } from '../session/SessionProvider';
import { AuthLayout, FieldLabel, primaryButtonClass } from './AuthLayout';
import { PasswordInput } from './PasswordInput';

export const LEAVE_RECOVERY_DELAY_MS = 2000;

/** The first complaint about a new password and its confirmation, or null when they are fine. */
export function newPasswordProblem(password: string, confirmation: string): string | null {
  if (password !== confirmation) return 'Las contraseñas no coinciden.';
  if (password.length < 6) return 'La contraseña debe tener al menos 6 caracteres.';
  return null;
}

export function NewPasswordScreen({ client = backend() }: { client?: Backend }) {
  const { clearRecoveryMode } = useSession();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);

  useEffect(() => {
    if (!done) return;
    const timer = setTimeout(clearRecoveryMode, LEAVE_RECOVERY_DELAY_MS);
    return () => clearTimeout(timer);
  }, [done, clearRecoveryMode]);

  async function onSubmit(event: FormEvent) {
    event.preventDefault();
    const problem = newPasswordProblem(password, confirmation);
    if (problem) return setError(problem);
    setError(null);
    setSaving(true);
    try {
      const { error: updateError } = await client.auth.updateUser({ password });
      if (updateError) setError(updateError.message || 'No se pudo actualizar la contraseña.');
      else setDone(true);
    } catch (failure) {
      setError((failure as Error)?.message || 'No se pudo actualizar la contraseña.');
    } finally {
      setSaving(false);
    }
  }

  return (
    <AuthLayout>
      {done ? (
        <div className="flex flex-col items-center py-4 text-center" role="status">
          <CircleCheck aria-hidden className="mb-3 h-12 w-12 text-success" />
          <h1 className="text-xl font-semibold text-ink">Contraseña actualizada</h1>
          <p className="mt-2 text-sm text-muted">Redirigiendo a tu cuenta…</p>
        </div>
      ) : (
        // The rules are checked here, in their order, rather than by the browser's own bubbles.
        <form onSubmit={onSubmit} noValidate className="flex flex-col gap-4">
          <div className="mb-1">
            <h1 className="text-xl font-semibold text-ink">Nueva contraseña</h1>
            <p className="mt-1 text-sm text-muted">Elige una contraseña segura para tu cuenta.</p>
          </div>
          <div>
            <FieldLabel htmlFor="new-password">Nueva contraseña</FieldLabel>
            <PasswordInput
              id="new-password"
              placeholder="Mínimo 6 caracteres"
              autoComplete="new-password"
              minLength={6}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </div>
          <div>
            <FieldLabel htmlFor="confirm-password">Confirmar contraseña</FieldLabel>
            <PasswordInput
              id="confirm-password"
              placeholder="Repite la contraseña"
              autoComplete="new-password"
              minLength={6}
              value={confirmation}
              onChange={(e) => setConfirmation(e.target.value)}
            />
          </div>
          {error && (
            <p role="alert" className="text-sm text-danger">
              {error}
            </p>
          )}
          <button type="submit" disabled={saving} className={primaryButtonClass}>
            {saving ? 'Guardando…' : 'Guardar contraseña'}
          </button>
        </form>
      )}
    </AuthLayout>
  );
}
