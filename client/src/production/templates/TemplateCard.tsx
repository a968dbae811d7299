import { useMemo } from 'react';
import {
  BadgeCheck,
  Building2,
  CalendarDays,
  ChartColumn,
  CircleHelp,
  Clapperboard,
  FileStack,
  FileText,
  Globe,
  Image,
  Layers,
  Lightbulb,
  Megaphone,
  Network,
  Package,
  Palette,
  PenTool,
  Pencil,
  Puzzle,
  Radio,
  Ruler,
  Search,
  Share2,
  Sparkles,
  Target,
  Trash2,
  Users,
  Video,
  Wallet,
  Wrench,
  type LucideIcon,
} from 'lucide-react';
import clsx from 'clsx';
import { briefHtml } from '../records';
import { plural } from '../projects/figures';
import { questionChips, templateQuestions } from './questions';
import { questionGroup, templateGroup, type QuestionGroup, type TemplateGroup } from './iconGroups';

const TEMPLATE_ICONS: Record<TemplateGroup, LucideIcon> = {
  branding: Sparkles,
  web: Globe,
  marketing: Megaphone,
  video: Clapperboard,
  social: Share2,
  design: PenTool,
  general: FileText,
};

const QUESTION_ICONS: Record<QuestionGroup, LucideIcon> = {
  company: Building2,
  goals: Target,
  audience: Users,
  style: Palette,
  scope: Layers,
  references: Search,
  budget: Wallet,
  dates: CalendarDays,
  content: FileText,
  channels: Radio,
  format: Ruler,
  brand: BadgeCheck,
  measurement: ChartColumn,
  social: Share2,
  ideas: Lightbulb,
  video: Video,
  deliverables: Package,
  structure: Network,
  functions: Puzzle,
  technical: Wrench,
  images: Image,
  documents: FileStack,
  help: CircleHelp,
};

// The card's own buttons do not also count as a click on the card.
function CardAction({
  label,
  icon: Icon,
  onRun,
  danger,
}: {
  label: string;
  icon: LucideIcon;
  onRun: () => void;
  danger?: boolean;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      className={clsx(
        'rounded-lg p-1.5 text-muted',
        danger
          ? 'hover:bg-red-50 hover:text-red-600 dark:hover:bg-red-950'
          : 'hover:bg-surface hover:text-ink',
      )}
      onClick={(e) => {
        e.stopPropagation();
        onRun();
      }}
    >
      <Icon aria-hidden className="h-4 w-4" />
    </button>
  );
}

export interface TemplateLike {
  id: string;
  name: string;
  content: unknown;
}

/** A template with its questions as chips; shared by the templates dialog and the project page. */
export function TemplateCard({
  template,
  onClick,
  onEdit,
  onDelete,
  actionLabel,
}: {
  template: TemplateLike;
  onClick?: () => void;
  onEdit?: () => void;
  onDelete?: () => void;
  actionLabel?: string;
}) {
  const questions = useMemo(() => templateQuestions(briefHtml(template.content)), [template.content]);
  const { shown, more } = questionChips(questions);
  const Icon = TEMPLATE_ICONS[templateGroup(template.name)];
  return (
    <article
      data-testid="template-card"
      onClick={onClick}
      className={clsx(
        'flex flex-col gap-3 rounded-2xl border border-line bg-panel p-4',
        onClick && 'cursor-pointer transition-colors hover:border-brand/50',
      )}
    >
      <header className="flex items-start gap-3">
        <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl bg-brand/10 text-brand">
          <Icon aria-hidden className="h-4.5 w-4.5" />
        </span>
        <div className="min-w-0 flex-1">
          <h3 className="truncate text-sm font-semibold text-ink">{template.name}</h3>
          <p className="text-xs text-muted">{plural(questions.length, 'pregunta', 'preguntas')}</p>
        </div>
        {onEdit && <CardAction label="Editar plantilla" icon={Pencil} onRun={onEdit} />}
        {onDelete && <CardAction label="Eliminar plantilla" icon={Trash2} onRun={onDelete} danger />}
      </header>
      {shown.length > 0 && (
        <ul className="flex flex-wrap gap-1.5" aria-label="Preguntas">
          {shown.map((q, i) => {
            const QIcon = QUESTION_ICONS[questionGroup(q)];
            return (
              <li
                key={i}
                data-testid="question-chip"
                className="inline-flex max-w-full items-center gap-1 rounded-full bg-surface px-2 py-0.5 text-xs text-ink"
              >
                <QIcon aria-hidden className="h-3 w-3 shrink-0 text-muted" />
                <span className="truncate">{q}</span>
              </li>
            );
          })}
          {more > 0 && (
            <li className="inline-flex items-center rounded-full px-2 py-0.5 text-xs font-medium text-muted">
              +{more} más
            </li>
          )}
        </ul>
      )}
      {onClick && actionLabel && (
        <footer className="mt-auto text-xs font-medium text-brand">{actionLabel} →</footer>
      )}
    </article>
  );
}
