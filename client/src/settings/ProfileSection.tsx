import { useState } from 'react';
import { UserRound } from 'lucide-react';
import { backend } from '../core/backend/client';
import { workspaceRoleLabel } from '../core/permissions/catalogue';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { removeUserAvatar, setUserAvatar } from '../files';
import { ImageRow } from './ImageRow';
import { useSynced } from './useSynced';
import { messageOf, SettingsSection, TextSaveRow } from './parts';

export function ProfileSection() {
  const { user, role, profileName, profileAvatar, refreshProfile } = useSession();
  const { toast } = useToast();
  const [photo, setPhoto] = useSynced<string | null>(profileAvatar);
  const [name, setName] = useSynced(profileName ?? '');
  const [saving, setSaving] = useState(false);


  if (!user) return null;

  const upload = async (file: File) => {
    try {
      setPhoto(await setUserAvatar(user.id, file));
      await refreshProfile();
      toast('Foto actualizada');
    } catch (e) {
      toast(messageOf(e, 'No se pudo subir la foto'), 'error');
    }
  };

  const remove = async () => {
    try {
      await removeUserAvatar(user.id);
      setPhoto(null);
      await refreshProfile();
      toast('Foto eliminada');
    } catch (e) {
      toast(messageOf(e, 'No se pudo eliminar la foto'), 'error');
    }
  };

  const saveName = async () => {
    setSaving(true);
    const { error } = await backend().from('profiles').update({ full_name: name.trim() }).eq('id', user.id);
    setSaving(false);
    if (error) {
      toast(error.message, 'error');
      return;
    }
    await refreshProfile();
    toast('Perfil actualizado');
  };

  return (
    <SettingsSection id="perfil" title="Tu perfil" description={`${user.email ?? ''} · ${workspaceRoleLabel(role)}`}>
      <ImageRow
        label="Foto de perfil"
        description="Es la imagen que ven tus compañeros en comentarios, tareas y menciones."
        image={photo}
        alt="Foto de perfil"
        shape="rounded-full"
        placeholder={<UserRound aria-hidden className="h-6 w-6" />}
        testId="avatar-chooser"
        onUpload={upload}
        onRemove={remove}
      />
      <TextSaveRow
        label="Tu nombre"
        description="Es el nombre con el que apareces en todo el espacio de trabajo."
        value={name}
        onChange={setName}
        saving={saving}
        onSave={() => void saveName()}
      />
    </SettingsSection>
  );
}
