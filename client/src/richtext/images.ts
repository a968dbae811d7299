// The size rule for pasted and dropped images in the standard editor.

export const MAX_IMAGE_BYTES = 2 * 1024 * 1024;
export const PASTE_TOO_BIG = 'La imagen supera el límite de 2 MB.';

export const isImage = (file: { type: string }) => file.type.startsWith('image/');

/** The dropped images that may be uploaded, in order, and one message per image refused. */
export function dropImages<F extends { name: string; type: string; size: number }>(files: F[]) {
  const accepted: F[] = [];
  const refused: string[] = [];
  for (const file of files.filter(isImage)) {
    if (file.size > MAX_IMAGE_BYTES) refused.push(`"${file.name}" supera el límite de 2 MB.`);
    else accepted.push(file);
  }
  return { accepted, refused };
}
