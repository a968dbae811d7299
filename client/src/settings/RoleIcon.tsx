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
