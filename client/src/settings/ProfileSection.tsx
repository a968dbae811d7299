import { useRef, useState } from 'react';
import { UserRound } from 'lucide-react';
import { backend } from '../core/backend/client';
import { workspaceRoleLabel } from '../core/permissions/catalogue';
import { useSession } from '../core/session/SessionProvider';
import { useToast } from '../core/toast/ToastProvider';
import { removeUserAvatar, setUserAvatar, StoredImage } from '../files';
import { useSynced } from './useSynced';
import { inputClass, primarySmallClass, SettingsRow, SettingsSection, smallButtonClass } from './parts';

const messageOf = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

export function ProfileSection() {
  const { user, role, profileName, profileAvatar, refreshProfile } = useSession();
  const { toast } = useToast();
  const [photo, setPhoto] = useSynced<string | null>(profileAvatar);
  const [uploading, setUploading] = useState(false);
  const [name, setName] = useSynced(profileName ?? '');
  const [saving, setSaving] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);


  if (!user) return null;

  const upload = async (file: File | undefined) => {
    if (!file) return;
    setUploading(true);
    try {
      setPhoto(await setUserAvatar(user.id, file));
      await refreshProfile();
      toast('Foto actualizada');
    } catch (e) {
      toast(messageOf(e, 'No se pudo subir la foto'), 'error');
    } finally {
      setUploading(false);
      // The same file may be chosen again.
      if (chooser.current) chooser.current.value = '';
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
      <SettingsRow
        label="Foto de perfil"
        description="Es la imagen que ven tus compañeros en comentarios, tareas y menciones."
      >
        {photo ? (
          <StoredImage src={photo} alt="Foto de perfil" className="h-12 w-12 rounded-full object-cover" />
        ) : (
          <span className="flex h-12 w-12 items-center justify-center rounded-full bg-slate-200 text-slate-500 dark:bg-slate-700 dark:text-slate-300">
            <UserRound aria-hidden className="h-6 w-6" />
          </span>
        )}
        <input
          ref={chooser}
          type="file"
          accept="image/*"
          hidden
          data-testid="avatar-chooser"
          onChange={(e) => void upload(e.target.files?.[0])}
        />
        <button type="button" className={smallButtonClass} disabled={uploading} onClick={() => chooser.current?.click()}>
          {uploading ? 'Subiendo…' : photo ? 'Cambiar' : 'Subir'}
        </button>
        {photo && (
          <button type="button" className={smallButtonClass} onClick={() => void remove()}>
            Quitar
          </button>
        )}
      </SettingsRow>
      <SettingsRow label="Tu nombre" description="Es el nombre con el que apareces en todo el espacio de trabajo.">
        <form
          className="flex items-center gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            void saveName();
          }}
        >
          <input
            aria-label="Tu nombre"
            className={`${inputClass} w-64`}
            placeholder="Tu nombre"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
          <button type="submit" className={primarySmallClass} disabled={saving}>
            {saving ? 'Guardando…' : 'Guardar'}
          </button>
        </form>
      </SettingsRow>
    </SettingsSection>
  );
}
