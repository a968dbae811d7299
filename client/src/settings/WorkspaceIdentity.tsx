import { useState } from 'react';
import { Building2 } from 'lucide-react';
import { backend } from '../core/backend/client';
import { usePermissions } from '../core/permissions/PermissionsProvider';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { removeCompanyLogo, setCompanyLogo } from '../files';
import { ImageRow } from './ImageRow';
import { messageOf, SettingsSection, TextSaveRow } from './parts';
import { useSynced } from './useSynced';

/** "Espacio activo": the active workspace's logo and name, for its owner and administrators. */
export function WorkspaceIdentity({ companyId }: { companyId: string }) {
  const { refreshMemberships } = useSession();
  const permissions = usePermissions();
  const { toast } = useToast();
  const [logo, setLogo] = useSynced(permissions.companyLogo);
  const [name, setName] = useSynced(permissions.companyName ?? '');
  const [saving, setSaving] = useState(false);

  const upload = async (file: File) => {
    try {
      setLogo(await setCompanyLogo(companyId, file));
      await refreshMemberships();
      toast('Logo actualizado');
    } catch (e) {
      toast(messageOf(e, 'No se pudo subir el logo'), 'error');
    }
  };

  const remove = async () => {
    try {
      await removeCompanyLogo(companyId);
      setLogo(null);
      await refreshMemberships();
      toast('Logo eliminado');
    } catch (e) {
      toast(messageOf(e, 'No se pudo eliminar el logo'), 'error');
    }
  };

  const save = async () => {
    setSaving(true);
    const { data, error } = await backend()
      .from('companies')
      .update({ name: name.trim() })
      .eq('id', companyId)
      .select('id');
    setSaving(false);
    // A refused update answers no row: that is a failure, not a saved name.
    const failure = error?.message ?? (data?.length ? null : 'No se pudo guardar el cambio.');
    if (failure) {
      toast(failure, 'error');
      return;
    }
    await Promise.all([refreshMemberships(), permissions.refresh()]);
    toast('Cambios guardados');
  };

  return (
    <SettingsSection title="Espacio activo" description="Personaliza la identidad de tu espacio de trabajo.">
      <ImageRow
        label="Logo del espacio"
        description="Aparece en la barra lateral y en el portal de clientes."
        image={logo}
        alt="Logo del espacio"
        shape="rounded-xl"
        placeholder={<Building2 aria-hidden className="h-6 w-6" />}
        testId="logo-chooser"
        onUpload={upload}
        onRemove={remove}
      />
      <TextSaveRow
        required
        label="Nombre del espacio"
        description="Identificador principal del espacio de trabajo."
        value={name}
        onChange={setName}
        saving={saving}
        onSave={() => void save()}
      />
    </SettingsSection>
  );
}
