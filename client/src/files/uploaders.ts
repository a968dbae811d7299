// Image uploaders that screens hand to their rich text editors.
import { uploadImage } from './runtime';

export type ImageUpload = (file: File) => Promise<string>;

const EDITOR_IMAGES = { maxDim: 1280, quality: 0.85 };

/** Images of a project's description and brief. */
export function briefImageUploader(companyId: string | null | undefined, projectId: string | null | undefined): ImageUpload {
  return async (file) => {
    if (!companyId || !projectId) throw new Error('Sin empresa');
    const folder = `projects/${projectId}/brief`;
    const up = await uploadImage({ file, folder, companyId, projectId, kind: 'brief', compress: EDITOR_IMAGES });
    return up.publicUrl;
  };
}

/** Images of the workspace's brief templates. */
export function templateImageUploader(companyId: string | null | undefined): ImageUpload {
  return async (file) => {
    if (!companyId) throw new Error('Sin empresa');
    const folder = 'system/brief-templates';
    const up = await uploadImage({ file, folder, companyId, kind: 'brief_template', compress: EDITOR_IMAGES });
    return up.publicUrl;
  };
}
