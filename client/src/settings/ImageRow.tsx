import { useRef, useState, type ReactNode } from 'react';
import { StoredImage } from '../files';
import { SettingsRow, smallButtonClass } from './parts';

/**
 * A settings row with one stored picture: "Subir"/"Cambiar" through a hidden chooser (cleared
 * afterwards, so the same file can be chosen again) and "Quitar" while there is a picture.
 */
export function ImageRow({
  label,
  description,
  image,
  alt,
  shape,
  placeholder,
  testId,
  onUpload,
  onRemove,
}: {
  label: string;
  description: string;
  image: string | null;
  alt: string;
  shape: string;
  placeholder: ReactNode;
  testId: string;
  onUpload(file: File): Promise<void>;
  onRemove(): Promise<void>;
}) {
  const [uploading, setUploading] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const upload = async (file: File | undefined) => {
    if (!file) return;
    setUploading(true);
    try {
      await onUpload(file);
    } finally {
      setUploading(false);
      if (chooser.current) chooser.current.value = '';
    }
  };
  return (
    <SettingsRow label={label} description={description}>
      {image ? (
        <StoredImage src={image} alt={alt} className={`h-12 w-12 object-cover ${shape}`} />
      ) : (
        <span
          className={`flex h-12 w-12 items-center justify-center bg-slate-200 text-slate-500 dark:bg-slate-700 dark:text-slate-300 ${shape}`}
        >
          {placeholder}
        </span>
      )}
      <input
        ref={chooser}
        type="file"
        accept="image/*"
        hidden
        data-testid={testId}
        onChange={(e) => void upload(e.target.files?.[0])}
      />
      <button type="button" className={smallButtonClass} disabled={uploading} onClick={() => chooser.current?.click()}>
        {uploading ? 'Subiendo…' : image ? 'Cambiar' : 'Subir'}
      </button>
      {image && (
        <button type="button" className={smallButtonClass} onClick={() => void onRemove()}>
          Quitar
        </button>
      )}
    </SettingsRow>
  );
}
