import { useRef, type ReactNode } from 'react';
import * as Menu from '@radix-ui/react-dropdown-menu';
import { useVirtualizer } from '@tanstack/react-virtual';
import { ChevronDown } from 'lucide-react';
import clsx from 'clsx';
import { FileThumb } from './parts';
import { SIZE_OPTIONS, allSelected, formatDate, formatSize, isImage, type SizeClass, type StorageFile } from './model';

export interface FileListProps {
  files: StorageFile[];
  selected: ReadonlySet<string>;
  trash: boolean;
  association: (file: StorageFile) => string;
  onToggle: (id: string) => void;
  onToggleAll: (all: boolean) => void;
  onChooseSize: (size: SizeClass | 'all') => void;
  onSelectVisible: () => void;
  onClearSelection: () => void;
  onPreview: (file: StorageFile) => void;
  /** The row's own actions (shown while the pointer is over it). */
  actions: (file: StorageFile) => ReactNode;
  busy: boolean;
  empty: string;
}

// Long lists draw only the rows in view; the list scrolls inside the card.
const ROW_ESTIMATE = 60;

export function FileList(props: FileListProps) {
  const { files, selected, trash } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: files.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_ESTIMATE,
    overscan: 8,
    getItemKey: (i) => files[i].id,
  });
  const every = allSelected(files, selected);

  return (
    <div className="overflow-hidden rounded-xl border border-line" data-testid="file-list">
      <div className="flex items-center gap-3 border-b border-line bg-surface px-3 py-2 text-xs font-medium text-muted">
        <input
          type="checkbox"
          aria-label="Seleccionar todos"
          checked={every}
          disabled={files.length === 0}
          onChange={(e) => props.onToggleAll(e.target.checked)}
          className="h-4 w-4 accent-brand"
        />
        <SizeMenu {...props} />
        <span className="w-9 shrink-0" aria-hidden />
        <span className="min-w-0 flex-1">Nombre</span>
        <span className="hidden w-40 shrink-0 md:block">Asociado a</span>
        <span className="hidden w-28 shrink-0 md:block">{trash ? 'Eliminado' : 'Fecha'}</span>
        <span className="w-20 shrink-0 text-right">Tamaño</span>
        <span className="w-0 shrink-0 md:w-56" aria-hidden />
      </div>
      {files.length === 0 ? (
        <p className="px-4 py-10 text-center text-sm text-muted">{props.empty}</p>
      ) : (
        <div ref={scroller} className="max-h-[560px] overflow-auto" data-testid="file-list-scroller">
          <ul className="relative" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((item) => {
              const file = files[item.index];
              return (
                <li
                  key={item.key}
                  data-index={item.index}
                  ref={virtualizer.measureElement}
                  className="absolute left-0 top-0 w-full"
                  style={{ transform: `translateY(${item.start}px)` }}
                >
                  <Row {...props} file={file} checked={selected.has(file.id)} />
                </li>
              );
            })}
          </ul>
        </div>
      )}
    </div>
  );
}

function SizeMenu({ onChooseSize, onSelectVisible, onClearSelection }: FileListProps) {
  const item = 'cursor-pointer rounded-lg px-3 py-1.5 text-sm text-ink outline-none data-[highlighted]:bg-surface';
  return (
    <Menu.Root>
      <Menu.Trigger aria-label="Filtrar por tamaño y seleccionar" className="rounded p-0.5 hover:bg-panel">
        <ChevronDown aria-hidden className="h-3.5 w-3.5" />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          align="start"
          sideOffset={4}
          className="z-50 min-w-56 rounded-xl border border-line bg-panel p-1 shadow-lg"
        >
          {SIZE_OPTIONS.map((o) => (
            <Menu.Item key={o.key} className={item} onSelect={() => onChooseSize(o.key)}>
              {o.label}
            </Menu.Item>
          ))}
          <Menu.Separator className="my-1 h-px bg-line" />
          <Menu.Item className={item} onSelect={onSelectVisible}>
            Seleccionar todos los visibles
          </Menu.Item>
          <Menu.Item className={item} onSelect={onClearSelection}>
            Deseleccionar todos
          </Menu.Item>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

function Row({
  file,
  checked,
  busy,
  trash,
  association,
  onToggle,
  onPreview,
  actions,
}: FileListProps & { file: StorageFile; checked: boolean }) {
  const image = isImage(file);
  const name = file.file_name || 'archivo';
  const where = association(file);
  const date = formatDate(trash ? file.deleted_at : file.created_at);
  return (
    <div
      data-testid="file-row"
      className={clsx(
        'group relative flex items-center gap-3 border-b border-line px-3 py-2.5 text-sm hover:bg-surface',
        checked && 'bg-brand/5',
      )}
    >
      <input
        type="checkbox"
        aria-label={`Seleccionar ${name}`}
        checked={checked}
        onChange={() => onToggle(file.id)}
        className="h-4 w-4 accent-brand"
      />
      <span className="w-3.5 shrink-0" aria-hidden />
      <FileThumb file={file} onOpen={image ? () => onPreview(file) : undefined} />
      <div className="min-w-0 flex-1">
        {image ? (
          <button type="button" onClick={() => onPreview(file)} className="block max-w-full truncate text-left font-medium text-ink hover:underline">
            {name}
          </button>
        ) : (
          <span className="block truncate font-medium text-ink">{name}</span>
        )}
        <span className="block truncate text-xs text-muted md:hidden">
          {where} · {date}
        </span>
      </div>
      <span className="hidden w-40 shrink-0 truncate text-muted md:block">{where}</span>
      <span className="hidden w-28 shrink-0 text-muted md:block">{date}</span>
      <span className="w-20 shrink-0 text-right tabular-nums text-muted">{formatSize(file.size_bytes)}</span>
      <div
        className="absolute right-2 top-1/2 flex -translate-y-1/2 justify-end gap-1 rounded-lg bg-surface opacity-0 focus-within:opacity-100 group-hover:opacity-100 md:static md:w-56 md:shrink-0 md:translate-y-0 md:bg-transparent"
        data-testid="row-actions"
      >
        {image && (
          <button type="button" className="rounded-lg px-2 py-1 text-xs font-medium text-ink hover:bg-panel disabled:opacity-50" disabled={busy} onClick={() => onPreview(file)}>
            Vista previa
          </button>
        )}
        {actions(file)}
      </div>
    </div>
  );
}
