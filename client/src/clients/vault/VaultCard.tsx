import { useCallback, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Copy, ExternalLink, Eye, EyeOff, KeyRound, Pencil, Plus, Trash2 } from 'lucide-react';
import { EmptyState, buttonClass, copyText, useConfirm } from '../../ui';
import { backend, type Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { useToast } from '../../core/toast/ToastProvider';
import { deleteAccount, revealAccount, upsertAccount, useClientAccounts } from '../api';
import { platformOf, type SocialAccountRow } from '../records';
import { ContactLink } from '../ContactLink';
import { AccountDialog } from './AccountDialog';
import { useRevealed } from './useRevealed';
import { formFromAccount, profileHref, upsertArgs, type AccountFormValues } from './vaultForm';

type DialogState = { open: false } | { open: true; account: SocialAccountRow | null };

const iconButton = 'rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink';

/** The client's social accounts with their sign-in data; shown to vault keepers only. */
export function VaultCard({
  companyId,
  clientId,
  client = backend(),
}: {
  companyId: string;
  clientId: string;
  client?: Backend;
}) {
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const accounts = useClientAccounts(clientId, true, client);
  const [dialog, setDialog] = useState<DialogState>({ open: false });
  const { dialog: confirmDialog, ask } = useConfirm();
  const reveal = useCallback((id: string) => revealAccount(client, id), [client]);
  const onRevealFailed = useCallback(() => toast('No se pudo mostrar la contraseña.', 'error'), [toast]);
  const { revealed, toggle, forget } = useRevealed(clientId, reveal, onRevealFailed);
  const refresh = () => queryClient.invalidateQueries({ queryKey: cacheKeys.clientAccounts(clientId) });

  const save = async (values: AccountFormValues): Promise<string | null> => {
    const account = dialog.open ? dialog.account : null;
    const failed = await upsertAccount(
      client,
      upsertArgs(values, { accountId: account?.id ?? null, company: companyId, client: clientId }),
    );
    if (failed) return 'No se pudo guardar la cuenta.';
    // A new password makes the one shown before stale.
    if (account && values.password !== '') forget(account.id);
    setDialog({ open: false });
    void refresh();
    return null;
  };

  const remove = async (account: SocialAccountRow) => {
    if (!(await ask(`¿Eliminar la cuenta de ${platformOf(account.platform).label}?`))) return;
    const failed = await deleteAccount(client, account.id);
    if (failed) toast('No se pudo eliminar la cuenta.', 'error');
    else forget(account.id);
    void refresh();
  };

  const copy = async (text: string | undefined) => {
    if (!text) return;
    if (!(await copyText(text))) toast('No se pudo copiar la contraseña.', 'error');
  };

  const list = accounts.data ?? [];
  return (
    <section className="rounded-2xl border border-line bg-panel p-5" aria-label="Redes y accesos" data-testid="vault">
      <header className="mb-3 flex items-center gap-2">
        <KeyRound aria-hidden className="h-4 w-4 text-muted" />
        <h2 className="flex-1 text-sm font-semibold text-ink">Redes y accesos</h2>
        <button type="button" className={buttonClass.secondary} onClick={() => setDialog({ open: true, account: null })}>
          <Plus aria-hidden className="h-4 w-4" />
          Agregar
        </button>
      </header>
      <p className="mb-4 rounded-xl bg-amber-50 px-3 py-2 text-xs text-amber-900">
        Solo administradores. Las contraseñas se guardan <strong>cifradas</strong> (clave en bóveda) y solo se descifran
        al pulsar “mostrar”.
      </p>
      {accounts.isError && !accounts.data ? (
        <p className="text-sm text-muted">No se pudieron cargar las cuentas.</p>
      ) : list.length === 0 ? (
        accounts.data && (
          <EmptyState
            compact
            icon={<KeyRound aria-hidden />}
            title="Sin cuentas registradas"
            description="Guarda aquí los accesos a las redes del cliente, cifrados."
          />
        )
      ) : (
        <ul className="flex flex-col gap-3">
          {list.map((a) => {
            const platform = platformOf(a.platform);
            const href = profileHref(a.profile_url);
            const shown = a.id in revealed;
            const secret = revealed[a.id];
            return (
              <li key={a.id} data-testid="vault-account" className="rounded-xl border border-line p-3">
                <div className="flex items-start gap-3">
                  <span
                    aria-hidden
                    className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-sm font-bold text-white"
                    style={{ backgroundColor: platform.color }}
                  >
                    {platform.known ? platform.label.charAt(0) : '?'}
                  </span>
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-sm font-medium text-ink">
                      {platform.label}
                      {a.handle && ` · ${a.handle}`}
                    </p>
                    {a.login_email && <p className="truncate text-xs text-muted">{a.login_email}</p>}
                  </div>
                  {href && (
                    <ContactLink href={href} className={iconButton} label={`Abrir perfil de ${platform.label}`}>
                      <ExternalLink aria-hidden className="h-4 w-4" />
                    </ContactLink>
                  )}
                  <button
                    type="button"
                    className={iconButton}
                    aria-label={`Editar cuenta de ${platform.label}`}
                    title="Editar"
                    onClick={() => setDialog({ open: true, account: a })}
                  >
                    <Pencil aria-hidden className="h-4 w-4" />
                  </button>
                  <button
                    type="button"
                    className="rounded-lg p-1.5 text-red-600 hover:bg-red-50"
                    aria-label={`Eliminar cuenta de ${platform.label}`}
                    title="Eliminar"
                    onClick={() => void remove(a)}
                  >
                    <Trash2 aria-hidden className="h-4 w-4" />
                  </button>
                </div>
                {a.has_secret && (
                  <div className="mt-2 flex items-center gap-2 rounded-lg bg-surface px-3 py-1.5">
                    <span data-testid="vault-secret" className="flex-1 truncate font-mono text-sm text-ink">
                      {shown ? secret || '—' : '••••••••••'}
                    </span>
                    <button
                      type="button"
                      className={iconButton}
                      aria-label={shown ? 'Ocultar' : 'Mostrar'}
                      title={shown ? 'Ocultar' : 'Mostrar'}
                      onClick={() => void toggle(a.id)}
                    >
                      {shown ? <EyeOff aria-hidden className="h-4 w-4" /> : <Eye aria-hidden className="h-4 w-4" />}
                    </button>
                    <button
                      type="button"
                      className={iconButton}
                      aria-label="Copiar (revela primero)"
                      title="Copiar (revela primero)"
                      onClick={() => void copy(secret)}
                    >
                      <Copy aria-hidden className="h-4 w-4" />
                    </button>
                  </div>
                )}
                {a.notes && <p className="mt-2 whitespace-pre-line text-xs text-muted">{a.notes}</p>}
              </li>
            );
          })}
        </ul>
      )}
      {dialog.open && (
        <AccountDialog
          editing={dialog.account !== null}
          initial={dialog.account ? formFromAccount(dialog.account) : undefined}
          onSave={save}
          onClose={() => setDialog({ open: false })}
        />
      )}
      {confirmDialog}
    </section>
  );
}
