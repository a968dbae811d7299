import { useCallback, useEffect, useState } from 'react';
import { backend } from '../../core/backend/client';
import { resolveFileUrl, uploadImage } from '../../files';
import { loadAttachments } from './api';
import { acceptedFiles, resolved, type Attachment } from './AttachmentsPanel';
import { ATTACHMENT_IMAGES, attachmentFolder } from './attachments';

/**
 * The task's attachments while the editor is open: the stored rows (read once, addresses
 * resolved) and this editing's uploads. Uploads go one after another; a failed one is alerted
 * and the next goes on.
 */
export function useAttachments(taskId: string, projectId: string | null, companyId: string | null, onWritten: () => void) {
  const [stored, setStored] = useState<Attachment[]>([]);
  const [uploaded, setUploaded] = useState<Attachment[]>([]);
  const [uploading, setUploading] = useState(false);

  useEffect(() => {
    if (!companyId) return;
    let live = true;
    loadAttachments(backend(), taskId)
      .then(resolved)
      .then((rows) => live && setStored(rows), (e: unknown) => console.error('Error al leer adjuntos:', e));
    return () => {
      live = false;
    };
  }, [taskId, companyId]);

  const uploadOne = useCallback(async (file: File): Promise<Attachment> => {
    onWritten();
    const up = await uploadImage({
      file,
      folder: attachmentFolder(taskId, projectId),
      companyId,
      projectId,
      taskId,
      kind: 'task_attachment',
      compress: ATTACHMENT_IMAGES,
    });
    const item: Attachment = {
      id: up.id,
      file_name: file.name,
      public_url: up.publicUrl,
      mime: file.type || null,
      size_bytes: file.size,
      r2_key: up.key,
      created_at: new Date().toISOString(),
      url: await resolveFileUrl(up.publicUrl),
    };
    setUploaded((list) => [...list, item]);
    return item;
  }, [taskId, projectId, companyId, onWritten]);

  const upload = useCallback(async (files: File[]) => {
    const valid = acceptedFiles(files);
    if (valid.length === 0) return;
    setUploading(true);
    for (const file of valid) {
      try {
        await uploadOne(file);
      } catch (e) {
        window.alert(`Error subiendo "${file.name}": ${e instanceof Error ? e.message : String(e)}`);
      }
    }
    setUploading(false);
  }, [uploadOne]);

  const drop = useCallback((file: Attachment) => {
    onWritten();
    setStored((l) => l.filter((a) => a.id !== file.id));
    setUploaded((l) => l.filter((a) => a.id !== file.id));
  }, [onWritten]);
  const rename = useCallback((file: Attachment, name: string) => {
    onWritten();
    const apply = (l: Attachment[]) => l.map((a) => (a.id === file.id ? { ...a, file_name: name } : a));
    setStored(apply);
    setUploaded(apply);
  }, [onWritten]);

  /** The description's image uploader: the image becomes an attachment too. */
  const descriptionImage = useCallback(async (file: File) => (await uploadOne(file)).public_url ?? '', [uploadOne]);

  return { stored, uploaded, uploading, upload, drop, rename, descriptionImage };
}
