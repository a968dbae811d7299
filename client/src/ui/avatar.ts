export const AVATAR_COLORS = [
  '#6366f1',
  '#0ea5e9',
  '#10b981',
  '#f59e0b',
  '#ef4444',
  '#ec4899',
  '#8b5cf6',
  '#14b8a6',
];

export function displayName(fullName: string | null | undefined): string {
  return fullName && fullName.trim() ? fullName : 'Usuario';
}

export function initials(fullName: string | null | undefined): string {
  const words = displayName(fullName).trim().split(/\s+/).filter(Boolean);
  const letters = words
    .slice(0, 2)
    .map((w) => Array.from(w)[0] ?? '')
    .join('')
    .toUpperCase();
  return letters || '?';
}

export function avatarColor(fullName: string | null | undefined): string {
  const name = displayName(fullName);
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 31) + name.charCodeAt(i)) | 0;
  return AVATAR_COLORS[Math.abs(h) % 8];
}
