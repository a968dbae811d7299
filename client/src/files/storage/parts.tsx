// Small pieces the storage page's lists share: the category icon, the thumbnail, the badges.
import { File, FileText, Image, PenTool, Sheet, type LucideIcon } from 'lucide-react';
import clsx from 'clsx';
import { PROJECT_STATUSES } from '../../production';
import { readableOn } from '../../ui';
import { StoredImage } from '../StoredImage';
import { categoryInfo, isImage, storageCategory, type Category, type StorageFile } from './model';

const ICONS: Record<Category, LucideIcon> = {
  image: Image,
  pdf: FileText,
  office: Sheet,
  design: PenTool,
  other: File,
};

export function CategoryIcon({ category, className }: { category: Category; className?: string }) {
  const Icon = ICONS[category];
  return <Icon aria-hidden className={clsx('h-4 w-4 shrink-0', className)} style={{ color: categoryInfo(category).color }} />;
}

/** An image's thumbnail (a button that opens the viewer) or the file's category icon. */
export function FileThumb({ file, onOpen, size = 'md' }: { file: StorageFile; onOpen?: () => void; size?: 'sm' | 'md' }) {
  const box = size === 'sm' ? 'h-7 w-7' : 'h-9 w-9';
  if (isImage(file) && onOpen) {
    return (
      <button
        type="button"
        title="Ver imagen"
        aria-label={`Ver imagen ${file.file_name ?? ''}`.trim()}
        onClick={onOpen}
        className={clsx(box, 'shrink-0 overflow-hidden rounded-lg border border-line bg-surface')}
      >
        <StoredImage src={file.public_url} storageKey={file.r2_key} className="h-full w-full object-cover" loading="lazy" />
      </button>
    );
  }
  return (
    <span className={clsx(box, 'flex shrink-0 items-center justify-center rounded-lg bg-surface')}>
      <CategoryIcon category={storageCategory(file.mime, file.file_name)} />
    </span>
  );
}

/** The project status badge; nothing for a status outside the catalogue. */
export function StatusBadge({ status }: { status: string | null }) {
  const s = PROJECT_STATUSES.find((x) => x.value === status);
  if (!s) return null;
  return (
    <span
      className="inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-[11px] font-medium"
      style={{ backgroundColor: s.bg, color: readableOn(s.text, s.bg) }}
    >
      <span aria-hidden className="h-1.5 w-1.5 rounded-full" style={{ backgroundColor: s.dot }} />
      {s.label}
    </span>
  );
}

export const actionButton =
  'inline-flex items-center gap-1 rounded-lg px-2 py-1 text-xs font-medium hover:bg-surface disabled:cursor-not-allowed disabled:opacity-50';
