// Position rules of the image viewer.

export const clampIndex = (index: number, count: number) => Math.min(Math.max(0, Math.trunc(index) || 0), Math.max(0, count - 1));

/** The position after a key: arrows step and wrap, Escape closes (null); others change nothing. */
export function viewerKey(key: string, index: number, count: number): number | null | undefined {
  if (key === 'Escape') return null;
  if (count < 2) return undefined;
  if (key === 'ArrowRight') return (index + 1) % count;
  if (key === 'ArrowLeft') return (index - 1 + count) % count;
  return undefined;
}

/** The top bar's title: the name and, with several images, "· n / total". */
export function viewerTitle(name: string | undefined, index: number, count: number): string {
  const label = name ?? '';
  return count > 1 ? `${label} · ${index + 1} / ${count}` : label;
}
