import { useEffect, useState, type ImgHTMLAttributes } from 'react';
import { ImageOff, Loader2 } from 'lucide-react';
import clsx from 'clsx';
import { isHost } from '../host';
import { firstLocalUrl, lookupPaths } from './paths';
import { hostLocalFiles, resolveFileUrl } from './runtime';

export const OFFLINE_IMAGE = 'Imagen no disponible sin conexión';

type State = { at: 'url'; url: string } | { at: 'lookup' } | { at: 'local'; url: string } | { at: 'failed' };

/**
 * A stored picture that falls back to its local copy on the desktop when the store cannot be
 * reached, and to a neutral box when neither loads. `src` may be a stored address (local ones
 * are resolved here).
 */
export function StoredImage({
  src,
  storageKey,
  alt = '',
  className,
  onLoadError,
  ...rest
}: {
  src: string | null | undefined;
  storageKey?: string | null;
  alt?: string;
  className?: string;
  onLoadError?: () => void;
} & Omit<ImgHTMLAttributes<HTMLImageElement>, 'src' | 'alt' | 'className' | 'onError'>) {
  const [state, setState] = useState<State>({ at: 'url', url: '' });

  useEffect(() => {
    let live = true;
    void resolveFileUrl(src).then((url) => {
      if (!live) return;
      setState(url ? { at: 'url', url } : { at: 'lookup' });
    });
    return () => {
      live = false;
    };
  }, [src]);

  useEffect(() => {
    if (state.at !== 'lookup') return;
    let live = true;
    const look = async () => {
      const files = storageKey && isHost() ? await hostLocalFiles() : null;
      if (!files || !storageKey) return '';
      return firstLocalUrl(lookupPaths(storageKey, false), files);
    };
    look()
      .catch(() => '')
      .then((url) => live && setState(url ? { at: 'local', url } : { at: 'failed' }));
    return () => {
      live = false;
    };
  }, [state.at, storageKey]);

  if (state.at === 'failed')
    return (
      <span
        title={OFFLINE_IMAGE}
        role="img"
        aria-label={OFFLINE_IMAGE}
        data-testid="stored-image-failed"
        className={clsx('flex items-center justify-center bg-surface text-muted', className)}
      >
        <ImageOff aria-hidden className="h-5 w-5" />
      </span>
    );
  if (state.at === 'lookup')
    return (
      <span aria-busy="true" className={clsx('flex items-center justify-center bg-surface text-muted', className)}>
        <Loader2 aria-hidden className="h-4 w-4 animate-spin" />
      </span>
    );
  if (!state.url) return <span className={clsx('block bg-surface', className)} />;
  return (
    <img
      {...rest}
      src={state.url}
      alt={alt}
      className={className}
      onError={() => {
        if (state.at === 'local') return setState({ at: 'failed' });
        onLoadError?.();
        setState(isHost() && storageKey ? { at: 'lookup' } : { at: 'failed' });
      }}
    />
  );
}
