import type { CSSProperties } from 'react';
import { Briefcase, Crown, Eye, ShieldCheck, User, UserRound, Wallet, type LucideIcon } from 'lucide-react';

const ICONS: Record<string, LucideIcon> = {
  crown: Crown,
  'shield-check': ShieldCheck,
  briefcase: Briefcase,
  wallet: Wallet,
  user: User,
  'user-round': UserRound,
  eye: Eye,
};

/** A role's icon by its key; an unknown or missing key draws the shield. */
export function RoleIcon({ icon, color, className }: { icon: string | null | undefined; color?: string; className?: string }) {
  const Icon = ICONS[icon ?? ''] ?? ShieldCheck;
  return <Icon aria-hidden className={className ?? 'h-4 w-4'} style={color ? { color } : undefined} />;
}

/**
 * Text in a chosen colour (a role's, the danger red) that stays readable on the panel in either
 * theme: darkened on light panels, lightened on dark ones, through CSS so the theme class decides.
 */
export function tintedText(color: string): { className: string; style: CSSProperties } {
  return {
    className:
      'text-[color-mix(in_srgb,var(--tint)_70%,black)] dark:text-[color-mix(in_srgb,var(--tint)_55%,white)]',
    style: { '--tint': color } as CSSProperties,
  };
}
