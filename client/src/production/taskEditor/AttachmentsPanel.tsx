import { memo, useRef, useState } from 'react';
import { Cloud, ExternalLink, FileText, HardDrive, Info, Monitor, MoreHorizontal } from 'lucide-react';
import clsx from 'clsx';
import { format } from 'date-fns';
import { es } from 'date-fns/locale';
import { backend } from '../../core/backend/client';
import {
  ALLOWED_FORMATS,
  ALLOWED_FORMATS_TITLE,
  deleteStoredKey,
  ImageViewer,
  isLocalUrl,
  partitionUploadFiles,
  resolveFileUrl,
  StoredImage,
  UPLOAD_ACCEPT,
} from '../../files';
import { FloatingButton, useConfirm } from '../../ui';
import { renameAttachment, type AttachmentRow } from './api';
import { isImage, mergeAttachments, sizeText } from './attachments';
import { InlineEdit } from './InlineEdit';

export interface Attachment extends AttachmentRow {
  /** The address to show; empty for a file kept only on another computer. */
  url: string;
}

const ELSEWHERE = 'Disponible en la app de escritorio';

/** "Adjuntos": the list, its item menu and the drop zone. Rows come from the editor. */
export const AttachmentsPanel = memo(function AttachmentsPanel({
  stored,
  uploaded,
  uploading,
  cover,
  onCover,
  onComment,
  onUpload,
  onRemoved,
  onRenamed,
  companyId,
}: {
  stored: Attachment[];
  uploaded: Attachment[];
  uploading: boolean;
  cover: string | null;
  onCover: (url: string | null) => void;
  onComment: (file: Attachment) => void;
  onUpload: (files: File[]) => unknown;
  onRemoved: (file: Attachment) => void;
  onRenamed: (file: Attachment, name: string) => void;
  companyId: string;
}) {
  const list = mergeAttachments(stored, uploaded);
  const [over, setOver] = useState(false);
  const [viewing, setViewing] = useState<number | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const { dialog, ask } = useConfirm();
  const images = list.filter((a) => isImage(a.mime, a.file_name) && a.url);

  const remove = async (file: Attachment) => {
    if (!(await ask(`¿Eliminar "${file.file_name}"?`))) return;
    if (cover && cover === file.public_url) onCover(null);
    try {
      if (file.r2_key) await deleteStoredKey(companyId, file.r2_key);
      onRemoved(file);
    } catch (e) {
      window.alert(`No se pudo eliminar: ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  const rename = async (file: Attachment, name: string) => {
    if (await renameAttachment(backend(), file.id, name)) window.alert(`No se pudo renombrar: "${file.file_name}"`);
    else onRenamed(file, name);
  };

  const zoneText = uploading
    ? 'Subiendo…'
    : over
      ? 'Suelta para subir'
      : list.length > 0
        ? 'Arrastra o haz clic para añadir más'
        : 'Sube imágenes, documentos, fuentes y más';

  return (
    <section className="space-y-2">
      <h3 className="text-xs font-semibold uppercase tracking-wide text-muted">Adjuntos</h3>
      <ul className="space-y-1.5">
        {list.map((file) => {
          const image = isImage(file.mime, file.file_name);
          const elsewhere = !file.url;
          const local = isLocalUrl(file.public_url);
          const isCover = !!cover && cover === file.public_url;
          return (
            <li key={file.id} data-testid="attachment" className="flex items-center gap-3 rounded-xl border border-line p-2">
              {elsewhere ? (
                <span title={ELSEWHERE} className="flex h-12 w-12 shrink-0 items-center justify-center rounded-lg bg-surface text-muted">
                  <Monitor aria-hidden className="h-5 w-5" />
                </span>
              ) : image ? (
                <button
                  type="button"
                  title="Ver en grande"
                  aria-label="Ver en grande"
                  onClick={() => setViewing(images.indexOf(file))}
                  className="h-12 w-12 shrink-0 overflow-hidden rounded-lg bg-surface"
                >
                  <StoredImage src={file.url} storageKey={file.r2_key} className="h-full w-full object-cover" />
                </button>
              ) : (
                <span className="flex h-12 w-12 shrink-0 items-center justify-center rounded-lg bg-surface text-muted">
                  <FileText aria-hidden className="h-5 w-5" />
                </span>
              )}
              <div className="min-w-0 flex-1">
                {renaming === file.id ? (
                  <InlineEdit
                    value={file.file_name}
                    label="Nombre del archivo"
                    onDone={() => setRenaming(null)}
                    onSave={(name) => void rename(file, name)}
                  />
                ) : (
                  <p className="truncate text-sm font-medium">{file.file_name}</p>
                )}
                <p className="flex items-center gap-1 text-xs text-muted">
                  {local ? (
                    <HardDrive aria-label="Guardado en este equipo (local)" className="h-3 w-3">
                      <title>Guardado en este equipo (local)</title>
                    </HardDrive>
                  ) : (
                    <Cloud aria-label="Guardado en la nube" className="h-3 w-3">
                      <title>Guardado en la nube</title>
                    </Cloud>
                  )}
                  {format(new Date(file.created_at), 'd MMM yyyy, HH:mm', { locale: es })} · {sizeText(file.size_bytes)}
                  {elsewhere && ` · ${ELSEWHERE}`}
                  {isCover && <span className="ml-1 rounded bg-brand/10 px-1.5 font-medium text-brand">Portada</span>}
                </p>
              </div>
              <button
                type="button"
                aria-label="Abrir"
                title="Abrir"
                disabled={!file.url}
                onClick={() => window.open(file.url, '_blank')}
                className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink disabled:opacity-40"
              >
                <ExternalLink aria-hidden className="h-4 w-4" />
              </button>
              <FloatingButton
                label="Más opciones"
                className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
                panelClassName="w-48"
                button={<MoreHorizontal aria-hidden className="h-4 w-4" />}
              >
                {(close) => {
                  const item = (text: string, act: () => void, danger = false) => (
                    <button
                      type="button"
                      role="menuitem"
                      onClick={() => {
                        close();
                        act();
                      }}
                      className={clsx('block w-full rounded-lg px-2 py-1.5 text-left text-sm hover:bg-surface', danger && 'text-red-600 dark:text-red-400')}
                    >
                      {text}
                    </button>
                  );
                  return (
                    <div role="menu" aria-label={file.file_name}>
                      {item('Editar', () => setRenaming(file.id))}
                      {item('Comentar', () => onComment(file))}
                      {item('Descargar', () => file.url && window.open(file.url, '_blank'))}
                      {image &&
                        (isCover
                          ? item('Quitar portada', () => onCover(null))
                          : item('Poner como portada', () => onCover(file.public_url)))}
                      {item('Quitar', () => void remove(file), true)}
                    </div>
                  );
                }}
              </FloatingButton>
            </li>
          );
        })}
      </ul>
      <div className="relative">
        <button
          type="button"
          data-testid="attachment-drop"
          onClick={() => input.current?.click()}
          onDragOver={(e) => {
            e.preventDefault();
            setOver(true);
          }}
          onDragLeave={() => setOver(false)}
          onDrop={(e) => {
            e.preventDefault();
            setOver(false);
            void onUpload([...e.dataTransfer.files]);
          }}
          className={clsx(
            'w-full rounded-xl border-2 border-dashed px-4 py-5 text-center text-sm text-muted',
            over ? 'border-brand bg-brand/5' : 'border-line hover:bg-surface',
          )}
        >
          {zoneText}
        </button>
        <FloatingButton
          label={ALLOWED_FORMATS_TITLE}
          className="absolute right-2 top-2 rounded-full p-1 text-muted hover:text-ink"
          panelClassName="w-72 p-3"
          button={<Info aria-hidden className="h-4 w-4" />}
        >
          {() => (
            <div className="space-y-1 text-xs">
              <p className="font-semibold">{ALLOWED_FORMATS_TITLE}</p>
              {ALLOWED_FORMATS.map((f) => (
                <p key={f.label}>
                  <span className="font-medium">{f.label}</span>: {f.extensions} ({f.limit})
                </p>
              ))}
            </div>
          )}
        </FloatingButton>
        <input
          ref={input}
          type="file"
          multiple
          hidden
          accept={UPLOAD_ACCEPT}
          onChange={(e) => {
            void onUpload([...(e.target.files ?? [])]);
            e.target.value = '';
          }}
        />
      </div>
      {viewing !== null && viewing >= 0 && (
        <ImageViewer
          images={images.map((a) => ({ url: a.url, name: a.file_name, key: a.r2_key }))}
          start={viewing}
          onClose={() => setViewing(null)}
        />
      )}
      {dialog}
    </section>
  );
});

/** Resolves the stored addresses of attachment rows. */
export const resolved = (rows: AttachmentRow[]): Promise<Attachment[]> =>
  Promise.all(rows.map(async (r) => ({ ...r, url: await resolveFileUrl(r.public_url) })));

/** Splits the chosen files; the refused ones are alerted one per line. */
export function acceptedFiles(files: File[]): File[] {
  const { valid, errors } = partitionUploadFiles(files);
  if (errors.length > 0) window.alert(errors.join('\n'));
  return valid;
}
