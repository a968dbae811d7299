import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { Dialog } from '../ui';
import { deleteWorkspace } from './api';
import { DialogActions, inputClass, messageOf, SettingsRow, SettingsSection } from './parts';
import { deletionConfirmed } from './team';

const RED = '#dc2626';
// #dc2626 as it is on light panels; lightened on dark ones, where it would be hard to read.
const redText = 'text-[#dc2626] dark:text-[color-mix(in_srgb,#dc2626_55%,white)]';

export function DangerZone({ companyId, name }: { companyId: string; name: string }) {
  const { refreshMemberships } = useSession();
  const { toast } = useToast();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);

  const close = () => {
    setOpen(false);
    setTyped('');
  };

  const remove = async () => {
    if (!deletionConfirmed(typed, name)) {
      toast('El nombre no coincide', 'error');
      return;
    }
    setBusy(true);
    try {
      await deleteWorkspace(companyId);
      close();
      toast('Espacio eliminado');
      await refreshMemberships();
      navigate('/');
    } catch (e) {
      toast(messageOf(e, 'No se pudo eliminar el espacio'), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <SettingsSection title="Zona de riesgo">
      <SettingsRow
        danger
        label="Eliminar este espacio"
        description="Se eliminarán de forma permanente el espacio, todos los proyectos, tareas, archivos y miembros. Esta acción no se puede deshacer."
      >
        <button
          type="button"
          onClick={() => setOpen(true)}
          style={{ borderColor: RED }}
          className={`rounded-lg border px-3 py-1.5 text-sm font-medium hover:bg-red-50 dark:hover:bg-red-950/40 ${redText}`}
        >
          Eliminar espacio
        </button>
      </SettingsRow>
      <Dialog
        open={open}
        onClose={close}
        title="Eliminar espacio de trabajo"
        footer={
          <DialogActions
            form="delete-workspace"
            onCancel={close}
            label="Eliminar espacio"
            busyLabel="Eliminando…"
            busy={busy}
            disabled={!deletionConfirmed(typed, name)}
            danger
          />
        }
      >
        <form
          id="delete-workspace"
          className="space-y-4"
          onSubmit={(e) => {
            e.preventDefault();
            void remove();
          }}
        >
          <p
            className="rounded-xl border p-3 text-sm text-red-700 dark:text-red-300"
            style={{ borderColor: RED, backgroundColor: 'rgb(220 38 38 / 0.08)' }}
          >
            Se eliminarán de forma permanente <strong>todos los proyectos, tareas, archivos, clientes y miembros</strong>{' '}
            del espacio <strong>{name}</strong>. Esta acción no se puede deshacer.
          </p>
          <label className="block text-sm text-ink">
            Escribe <strong>{name}</strong> para confirmar
            <input
              autoComplete="off"
              placeholder={name}
              className={`${inputClass} mt-1`}
              value={typed}
              onChange={(e) => setTyped(e.target.value)}
            />
          </label>
        </form>
      </Dialog>
    </SettingsSection>
  );
}
