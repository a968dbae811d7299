import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { ChevronLeft, ChevronRight, Download, X } from 'lucide-react';
import clsx from 'clsx';
import { StoredImage } from './StoredImage';
import { clampIndex, viewerKey, viewerTitle } from './viewer';

export interface ViewerImage {
  url: string;
  name?: string;
  key?: string | null;
}

/** A full-window viewer over a dark backdrop; a click on the backdrop or Escape closes it. */
export function ImageViewer({
  images,
  start = 0,
  onClose,
}: {
  images: ViewerImage[];
  start?: number;
  onClose: () => void;
}) {
  const [index, setIndex] = useState(() => clampIndex(start, images.length));
  const count = images.length;
  const current = images[clampIndex(index, count)];

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const next = viewerKey(event.key, index, count);
      if (next === undefined) return;
      event.preventDefault();
      if (next === null) onClose();
      else setIndex(next);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [index, count, onClose]);

  if (!current) return null;
  const stop = (e: React.MouseEvent) => e.stopPropagation();
  const button = 'rounded-full p-2 text-white/80 hover:bg-white/10 hover:text-white';
  return createPortal(
    <div
      role="dialog"
      aria-modal="true"
      aria-label={current.name ?? 'Imagen'}
      data-testid="image-viewer"
      className="fixed inset-0 z-50 flex flex-col bg-black/90"
      onClick={onClose}
    >
      <div className="flex items-center gap-2 px-4 py-3 text-sm text-white" onClick={stop}>
        <span className="min-w-0 flex-1 truncate" data-testid="image-viewer-title">
          {viewerTitle(current.name, index, count)}
        </span>
        <a href={current.url} download={current.name ?? true} title="Descargar" aria-label="Descargar" className={button}>
          <Download aria-hidden className="h-5 w-5" />
        </a>
        <button type="button" title="Cerrar (Esc)" aria-label="Cerrar (Esc)" className={button} onClick={onClose}>
          <X aria-hidden className="h-5 w-5" />
        </button>
      </div>
      <div className="relative flex min-h-0 flex-1 items-center justify-center px-16">
        {count > 1 && (
          <button
            type="button"
            title="Anterior (←)"
            aria-label="Anterior (←)"
            className={clsx(button, 'absolute left-4')}
            onClick={(e) => (stop(e), setIndex((index - 1 + count) % count))}
          >
            <ChevronLeft aria-hidden className="h-6 w-6" />
          </button>
        )}
        <StoredImage
          key={current.url}
          src={current.url}
          storageKey={current.key}
          alt={current.name ?? ''}
          className="max-h-full max-w-full object-contain"
          onClick={stop}
        />
        {count > 1 && (
          <button
            type="button"
            title="Siguiente (→)"
            aria-label="Siguiente (→)"
            className={clsx(button, 'absolute right-4')}
            onClick={(e) => (stop(e), setIndex((index + 1) % count))}
          >
            <ChevronRight aria-hidden className="h-6 w-6" />
          </button>
        )}
      </div>
      {count > 1 && (
        <div className="flex justify-center gap-2 overflow-x-auto px-4 py-3" onClick={stop} data-testid="image-viewer-strip">
          {images.map((image, i) => (
            <button
              key={`${image.url}-${i}`}
              type="button"
              aria-label={image.name ?? `Imagen ${i + 1}`}
              aria-current={i === index}
              onClick={() => setIndex(i)}
              className={clsx(
                'h-14 w-14 shrink-0 overflow-hidden rounded-md',
                i === index ? 'ring-2 ring-white' : 'opacity-50',
              )}
            >
              <StoredImage src={image.url} storageKey={image.key} className="h-full w-full object-cover" />
            </button>
          ))}
        </div>
      )}
    </div>,
    document.body,
  );
}
