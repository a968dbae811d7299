import {
  Box,
  Briefcase,
  Calendar,
  Camera,
  CircleCheck,
  Code,
  Coffee,
  File,
  Flag,
  Folder,
  Globe,
  Heart,
  Image,
  Inbox,
  Layers,
  Lightbulb,
  ListTodo,
  Megaphone,
  Music,
  Palette,
  Pen,
  Rocket,
  ShoppingCart,
  Sparkles,
  SquareKanban,
  Star,
  Target,
  Video,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { boardIconOf, type BoardIcon } from '../records';

export const BOARD_ICON_COMPONENTS: Record<BoardIcon, LucideIcon> = {
  kanban: SquareKanban,
  folder: Folder,
  rocket: Rocket,
  megaphone: Megaphone,
  palette: Palette,
  pen: Pen,
  camera: Camera,
  video: Video,
  globe: Globe,
  cart: ShoppingCart,
  code: Code,
  briefcase: Briefcase,
  target: Target,
  lightbulb: Lightbulb,
  sparkles: Sparkles,
  star: Star,
  flag: Flag,
  heart: Heart,
  zap: Zap,
  coffee: Coffee,
  music: Music,
  image: Image,
  file: File,
  calendar: Calendar,
  check: CircleCheck,
  todo: ListTodo,
  layers: Layers,
  box: Box,
};

/** The icon of a board: the inbox icon for inboxes, else its own (unknown keys show `kanban`). */
export function BoardIconView({
  kind,
  icon,
  color,
  className = 'h-5 w-5',
}: {
  kind?: string;
  icon: string | null | undefined;
  color?: string;
  className?: string;
}) {
  const Icon = kind === 'inbox' ? Inbox : BOARD_ICON_COMPONENTS[boardIconOf(icon)];
  return <Icon aria-hidden className={className} style={color ? { color } : undefined} />;
}
