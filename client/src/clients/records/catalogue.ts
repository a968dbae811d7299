// The client records' enumerations: networks, retainer frequencies and which projects count as
// active for a client.

import { isActiveProject } from '../../production';

export interface PlatformInfo {
  key: string;
  label: string;
  color: string;
  /** Whether the key is one of ours; unknown keys are drawn with the first network's logo. */
  known: boolean;
}

export const PLATFORMS: readonly PlatformInfo[] = [
  { key: 'instagram', label: 'Instagram', color: '#e1306c', known: true },
  { key: 'facebook', label: 'Facebook', color: '#1877f2', known: true },
  { key: 'tiktok', label: 'TikTok', color: '#111827', known: true },
  { key: 'linkedin', label: 'LinkedIn', color: '#0a66c2', known: true },
  { key: 'x', label: 'X', color: '#374151', known: true },
  { key: 'youtube', label: 'YouTube', color: '#ff0000', known: true },
];

export const UNKNOWN_PLATFORM_COLOR = '#64748b';

/** A platform key's entry; a key outside the catalogue keeps itself as label, in grey. */
export function platformOf(key: string): PlatformInfo {
  return PLATFORMS.find((p) => p.key === key) ?? { key, label: key, color: UNKNOWN_PLATFORM_COLOR, known: false };
}

export const RETAINER_FREQUENCIES = [
  { value: 'mensual', label: 'Mensual' },
  { value: 'trimestral', label: 'Trimestral' },
  { value: 'anual', label: 'Anual' },
] as const;
export type RetainerFrequency = (typeof RETAINER_FREQUENCIES)[number]['value'];
export const DEFAULT_FREQUENCY: RetainerFrequency = 'mensual';

/** A project counts as active for its client while "activo" or "en_progreso". */
export const isActiveForClient = isActiveProject;
