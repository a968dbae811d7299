import { useEffect, useRef, useState, type FormEvent } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { CheckCircle2, Loader2, Mail, X } from 'lucide-react';
import { useReturnFocus } from '../../ui/returnFocus';
import { useWorkspaceRoles } from '../members/api';
import { useSession } from '../session/SessionProvider';
import { useToast } from '../toast/ToastProvider';
import { sendInvitation } from './invitation';
import './invite.css';

export const RESET_AFTER_CLOSE_MS = 250;
const EMAIL_PATTERN = '[^\\s@]+@[^\\s@]+\\.[^\\s@]+';

type Phase = { kind: 'form' } | { kind: 'sending' } | { kind: 'sent'; email: string };

/** The "Invitar al equipo" panel for the active workspace. */
export function InviteDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { activeCompanyId } = useSession();
  const { toast } = useToast();
  const roles = useWorkspaceRoles(open ? activeCompanyId : null);
  const returnFocus = useReturnFocus(open);
  const choices = (roles.data ?? []).filter((r) => r.key !== 'owner');
  const [email, setEmail] = useState('');
  const [roleId, setRoleId] = useState<string | null>(null);
  const [phase, setPhase] = useState<Phase>({ kind: 'form' });
  const [error, setError] = useState<string | null>(null);
  const emailField = useRef<HTMLInputElement>(null);

  const defaultRole = (choices.find((r) => r.key === 'member') ?? choices[0])?.id ?? null;
  const chosenRole = choices.some((r) => r.id === roleId) ? roleId : defaultRole;

  const reset = () => {
    setEmail('');
    setRoleId(null);
    setPhase({ kind: 'form' });
    setError(null);
  };

  // The form empties a moment after the panel has slid out, never while it is still visible.
  useEffect(() => {
    if (open) return;
    const timer = setTimeout(reset, RESET_AFTER_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [open]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!activeCompanyId || phase.kind === 'sending') return;
    const address = email.trim();
    setPhase({ kind: 'sending' });
    setError(null);
    const outcome = await sendInvitation({ email: address, companyId: activeCompanyId, roleId: chosenRole });
    if (outcome.error !== null) {
      console.error('Error al enviar la invitación:', outcome.cause ?? outcome.error);
      setError(outcome.error);
      setPhase({ kind: 'form' });
      return;
    }
    toast(`Invitación enviada a ${address}`, 'success');
    setPhase({ kind: 'sent', email: address });
  };

  const another = () => {
    reset();
    setTimeout(() => emailField.current?.focus(), 0);
  };

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="vm-backdrop fixed inset-0 z-[60] bg-slate-950/40" />
        <Dialog.Content
          aria-describedby={undefined}
          onCloseAutoFocus={returnFocus.onCloseAutoFocus}
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            emailField.current?.focus();
          }}
          className="vm-side-panel fixed inset-y-0 right-0 z-[61] flex w-[430px] max-w-[92vw] flex-col border-l border-line bg-panel shadow-2xl"
        >
          <header className="flex items-center justify-between border-b border-line px-6 py-4">
            <Dialog.Title className="text-base font-semibold text-ink">Invitar al equipo</Dialog.Title>
            <Dialog.Close
              aria-label="Cerrar"
              title="Cerrar"
              className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
            >
              <X aria-hidden className="h-4 w-4" />
            </Dialog.Close>
          </header>
          {phase.kind === 'sent' ? (
            <div className="flex flex-1 flex-col items-center justify-center gap-3 px-8 text-center">
              <CheckCircle2 aria-hidden className="h-12 w-12 text-success" />
              <h3 className="text-lg font-semibold text-ink">Invitación enviada</h3>
              <p className="text-sm text-muted">
                <span className="font-medium text-ink">{phase.email}</span> recibirá un correo con el enlace
                de acceso.
              </p>
              <div className="mt-4 flex gap-2">
                <button
                  type="button"
                  onClick={another}
                  className="rounded-xl border border-line px-4 py-2 text-sm font-medium text-ink hover:bg-surface"
                >
                  Invitar a otra persona
                </button>
                <button
                  type="button"
                  onClick={() => onOpenChange(false)}
                  className="rounded-xl bg-brand px-4 py-2 text-sm font-medium text-white hover:bg-blue-700"
                >
                  Listo
                </button>
              </div>
            </div>
          ) : (
            <form onSubmit={submit} className="flex flex-1 flex-col gap-5 px-6 py-5">
              <p className="text-sm text-muted">
                Suma a un compañero a este espacio. Recibirá un correo para unirse y empezar a colaborar.
              </p>
              <label className="flex flex-col gap-1.5 text-sm font-medium text-ink">
                Correo electrónico
                <span className="relative">
                  <Mail aria-hidden className="absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted" />
                  <input
                    ref={emailField}
                    type="email"
                    required
                    pattern={EMAIL_PATTERN}
                    value={email}
                    onChange={(e) => setEmail(e.target.value)}
                    placeholder="nombre@empresa.com"
                    autoComplete="off"
                    className="w-full rounded-xl border border-line bg-surface py-2 pl-9 pr-3 font-normal text-ink outline-none focus:border-brand"
                  />
                </span>
              </label>
              {choices.length > 0 && (
                <label className="flex flex-col gap-1.5 text-sm font-medium text-ink">
                  Rol inicial
                  <select
                    value={chosenRole ?? ''}
                    onChange={(e) => setRoleId(e.target.value)}
                    className="rounded-xl border border-line bg-surface px-3 py-2 font-normal text-ink outline-none focus:border-brand"
                  >
                    {choices.map((r) => (
                      <option key={r.id} value={r.id}>
                        {r.name}
                      </option>
                    ))}
                  </select>
                </label>
              )}
              {error && (
                <p role="alert" className="rounded-xl bg-danger/10 px-3 py-2 text-sm text-danger">
                  {error}
                </p>
              )}
              <button
                type="submit"
                disabled={phase.kind === 'sending'}
                className="mt-auto flex items-center justify-center gap-2 rounded-xl bg-brand px-4 py-2.5 text-sm font-semibold text-white hover:bg-blue-700 disabled:opacity-60"
              >
                {phase.kind === 'sending' && <Loader2 aria-hidden className="h-4 w-4 animate-spin" />}
                {phase.kind === 'sending' ? 'Enviando…' : 'Enviar invitación'}
              </button>
            </form>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
