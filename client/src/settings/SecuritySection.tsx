import { useState } from 'react';
import { backend, checkPassword, createCheckClient } from '../core/backend/client';
import { PasswordInput } from '../core/auth/PasswordInput';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { Dialog } from '../ui';
import { DialogActions, inputClass, primarySmallClass, SettingsRow, SettingsSection, Switch } from './parts';
import { useSynced } from './useSynced';
import { canSubmitCode, needsReauthentication, secondStepOn, type PendingChange } from './security';

/** Tells the user by mail that the sign-in code was switched; nobody waits for it. */
async function sendSecurityAlert(status: 'enabled' | 'disabled'): Promise<void> {
  try {
    const { data } = await backend().auth.getSession();
    const { error } = await backend().functions.invoke('send-security-alert', {
      body: { status },
      headers: { Authorization: `Bearer ${data.session?.access_token ?? ''}` },
    });
    if (error) throw error;
  } catch (e) {
    console.error('Error al enviar el aviso de seguridad:', e);
  }
}

export function SecuritySection() {
  const { user } = useSession();
  const { toast } = useToast();
  const email = user?.email ?? '';

  const [newEmail, setNewEmail] = useState('');
  const [updatingEmail, setUpdatingEmail] = useState(false);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [updatingPassword, setUpdatingPassword] = useState(false);

  const [pending, setPending] = useState<PendingChange | null>(null);
  const [code, setCode] = useState('');
  const [verifying, setVerifying] = useState(false);

  const [twoStep, setTwoStep] = useSynced(secondStepOn(user?.user_metadata));
  const [offOpen, setOffOpen] = useState(false);
  const [currentPassword, setCurrentPassword] = useState('');
  const [checking, setChecking] = useState(false);


  const closeCode = () => {
    setPending(null);
    setCode('');
  };

  const changeEmail = async () => {
    if (!newEmail.trim()) return;
    setUpdatingEmail(true);
    const { error } = await backend().auth.updateUser({ email: newEmail.trim() });
    setUpdatingEmail(false);
    if (!error) {
      toast('Se ha enviado un correo de confirmación a la nueva dirección');
      setNewEmail('');
    } else if (needsReauthentication(error)) setPending('email');
    else toast(error.message, 'error');
  };

  const changePassword = async () => {
    if (password !== confirm) {
      toast('Las contraseñas no coinciden', 'error');
      return;
    }
    setUpdatingPassword(true);
    const { error } = await backend().auth.updateUser({ password });
    setUpdatingPassword(false);
    if (!error) {
      toast('Contraseña actualizada con éxito');
      setPassword('');
      setConfirm('');
    } else if (needsReauthentication(error)) setPending('password');
    else toast(error.message, 'error');
  };

  const confirmCode = async () => {
    if (!canSubmitCode(code, pending)) return;
    setVerifying(true);
    try {
      const verified = await backend().auth.verifyOtp({ email, token: code.trim(), type: 'reauthentication' });
      if (verified.error) {
        toast('Código de verificación incorrecto', 'error');
        return;
      }
      if (pending === 'email') {
        const { error } = await backend().auth.updateUser({ email: newEmail.trim() });
        if (error) return toast(error.message, 'error');
        toast('Se ha enviado un correo de confirmación');
        setNewEmail('');
      } else {
        const { error } = await backend().auth.updateUser({ password });
        if (error) return toast(error.message, 'error');
        toast('Contraseña actualizada con éxito');
        setPassword('');
        setConfirm('');
      }
      closeCode();
    } finally {
      setVerifying(false);
    }
  };

  const switchOn = async () => {
    const { error } = await backend().auth.updateUser({ data: { require_2fa: true } });
    if (error) {
      toast(error.message, 'error');
      return;
    }
    setTwoStep(true);
    toast('Verificación de dos pasos activada');
    void sendSecurityAlert('enabled');
  };

  const closeOff = () => {
    setOffOpen(false);
    setCurrentPassword('');
  };

  const switchOff = async () => {
    if (!currentPassword) return;
    setChecking(true);
    try {
      // Checked as typed: a password is stored with its blanks, so trimming here could never match it.
      const check = await checkPassword(createCheckClient(), email, currentPassword);
      if (check.error) {
        toast('Contraseña incorrecta', 'error');
        return;
      }
      const { error } = await backend().auth.updateUser({ data: { require_2fa: false } });
      if (error) {
        toast(error.message, 'error');
        return;
      }
      setTwoStep(false);
      closeOff();
      toast('Verificación de dos pasos desactivada');
      void sendSecurityAlert('disabled');
    } finally {
      setChecking(false);
    }
  };

  return (
    <SettingsSection
      id="seguridad"
      title="Seguridad de la cuenta"
      description="Administra las opciones de acceso y seguridad de tu perfil."
    >
      <SettingsRow
        label="Correo electrónico"
        description={
          <>
            Correo actual: <span className="text-ink">{email}</span>
          </>
        }
      >
        <form
          className="flex items-center gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            void changeEmail();
          }}
        >
          <input
            type="email"
            required
            aria-label="Nuevo correo electrónico"
            placeholder="Nuevo correo electrónico"
            className={`${inputClass} w-64`}
            value={newEmail}
            onChange={(e) => setNewEmail(e.target.value)}
          />
          <button type="submit" className={primarySmallClass} disabled={updatingEmail}>
            {updatingEmail ? 'Actualizando…' : 'Actualizar'}
          </button>
        </form>
      </SettingsRow>
      <SettingsRow label="Contraseña">
        <form
          className="flex flex-wrap items-center gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            void changePassword();
          }}
        >
          <div className="w-52">
            <PasswordInput
              required
              minLength={6}
              aria-label="Nueva contraseña"
              placeholder="Nueva contraseña"
              autoComplete="new-password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </div>
          <div className="w-52">
            <PasswordInput
              required
              minLength={6}
              aria-label="Confirmar nueva contraseña"
              placeholder="Confirmar nueva contraseña"
              autoComplete="new-password"
              value={confirm}
              onChange={(e) => setConfirm(e.target.value)}
            />
          </div>
          <button type="submit" className={primarySmallClass} disabled={updatingPassword}>
            {updatingPassword ? 'Actualizando…' : 'Actualizar contraseña'}
          </button>
        </form>
      </SettingsRow>
      <SettingsRow
        label="Verificación en dos pasos"
        description="Para más seguridad, te enviaremos un código a tu correo cada vez que inicies sesión."
      >
        <Switch
          checked={twoStep}
          label="Verificación de dos pasos"
          onChange={(next) => (next ? void switchOn() : setOffOpen(true))}
        />
      </SettingsRow>

      <Dialog
        open={offOpen}
        onClose={closeOff}
        title="Desactivar verificación de dos pasos"
        footer={
          <DialogActions
            form="two-step-off"
            onCancel={closeOff}
            label="Confirmar y desactivar"
            busyLabel="Verificando…"
            busy={checking}
            danger
          />
        }
      >
        <form
          id="two-step-off"
          className="space-y-3"
          onSubmit={(e) => {
            e.preventDefault();
            void switchOff();
          }}
        >
          <p className="text-sm text-muted">
            Por tu seguridad, ingresa tu contraseña actual para confirmar que deseas desactivar la verificación en
            dos pasos (2FA).
          </p>
          <label className="block text-sm font-medium text-ink">
            Contraseña actual
            <input
              type="password"
              required
              autoFocus
              placeholder="Escribe tu contraseña"
              autoComplete="current-password"
              className={`${inputClass} mt-1`}
              value={currentPassword}
              onChange={(e) => setCurrentPassword(e.target.value)}
            />
          </label>
        </form>
      </Dialog>

      <Dialog
        open={pending !== null}
        onClose={closeCode}
        title="Verificación de seguridad requerida"
        footer={
          <DialogActions
            form="reauth-code"
            onCancel={closeCode}
            label="Confirmar operación"
            busyLabel="Verificando…"
            busy={verifying}
          />
        }
      >
        <form
          id="reauth-code"
          className="space-y-3"
          onSubmit={(e) => {
            e.preventDefault();
            void confirmCode();
          }}
        >
          <p className="text-sm text-muted">
            Hemos enviado un código OTP de 6 dígitos a <strong className="text-ink">{email}</strong>. Ingrésalo para
            autorizar esta operación.
          </p>
          <label className="block text-sm font-medium text-ink">
            Código de verificación
            <input
              required
              autoFocus
              maxLength={6}
              inputMode="numeric"
              autoComplete="one-time-code"
              placeholder="000000"
              className={`${inputClass} mt-1 text-center font-mono tracking-[0.4em]`}
              value={code}
              onChange={(e) => setCode(e.target.value)}
            />
          </label>
        </form>
      </Dialog>
    </SettingsSection>
  );
}
