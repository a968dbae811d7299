// Attachment rules: where uploads go, how sizes read, and the list after uploads.

/** The storage folder of a task's attachments. */
export const attachmentFolder = (taskId: string, projectId: string | null): string =>
  projectId ? `projects/${projectId}/tasks/${taskId}` : `inbox/tasks/${taskId}`;

export const ATTACHMENT_IMAGES = { maxDim: 1280, quality: 0.85 };

/** "512 B", "13 KB" (whole, rounded), "2.4 MB". */
export function sizeText(bytes: number | null | undefined): string {
  const n = bytes ?? 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${Math.round(n / 1024)} KB`;
  return `${(n / (1024 * 1024)).toFixed(1)} MB`;
}

/** The stored rows followed by this editing's uploads not yet among them. */
export function mergeAttachments<T extends { id: string }>(stored: readonly T[], uploaded: readonly T[]): T[] {
  const ids = new Set(stored.map((s) => s.id));
  return [...stored, ...uploaded.filter((u) => !ids.has(u.id))];
}

export const isImage = (mime: string | null | undefined, name: string) =>
  (mime ?? '').startsWith('image/') || /\.(png|jpe?g|gif|webp|avif|bmp|svg)$/i.test(name);
