import { useEffect, useState } from 'react';
import { NodeViewWrapper, type ReactNodeViewProps } from '@tiptap/react';
import { ExternalLink, Link2 } from 'lucide-react';
import clsx from 'clsx';
import { cachedPreview, loadPreview, type LinkPreview } from './preview';
import { siteOf } from './links';
import { linkBlockToLink } from './commands';
import type { LinkBlockMode, LinkBlockSize } from './model';

const CARD_WIDTH: Record<LinkBlockSize, string> = { small: '360px', medium: '520px', large: '100%' };
const EMBED_HEIGHT: Record<LinkBlockSize, number> = { small: 220, medium: 360, large: 540 };
const SIZES: [LinkBlockSize, string][] = [
  ['small', 'S'],
  ['medium', 'M'],
  ['large', 'L'],
];

const isWeb = (href: string) => /^https?:\/\//i.test(href);

function usePreview(href: string): { preview: LinkPreview | null; loading: boolean } {
  const [state, setState] = useState(() => {
    const known = cachedPreview(href);
    return { href, preview: known ?? null, loading: !known && isWeb(href) };
  });
  useEffect(() => {
    if (cachedPreview(href) || !isWeb(href)) return;
    let live = true;
    void loadPreview(href).then((preview) => live && setState({ href, preview, loading: false }));
    return () => {
      live = false;
    };
  }, [href]);
  // A changed address shows its own preview, never the previous one's.
  if (state.href !== href) {
    const known = cachedPreview(href);
    return { preview: known ?? null, loading: !known && isWeb(href) };
  }
  return state;
}

function LinkCard({ href, size }: { href: string; size: LinkBlockSize }) {
  const { preview, loading } = usePreview(href);
  const small = size === 'small';
  const title = loading ? 'Cargando…' : preview?.title || href;
  return (
    <a
      href={href}
      target="_blank"
      rel="noreferrer"
      className="vm-link-card flex overflow-hidden rounded-xl border border-line bg-panel text-ink hover:bg-surface"
      style={{ maxWidth: CARD_WIDTH[size] }}
    >
      {!small && preview?.image && (
        <img src={preview.image} alt="" className="w-[38%] max-h-40 shrink-0 object-cover" />
      )}
      <span className="flex min-w-0 flex-1 flex-col gap-1 p-3">
        <span className="flex items-center gap-1.5 text-xs text-muted">
          {preview?.favicon ? (
            <img src={preview.favicon} alt="" className="h-4 w-4" />
          ) : (
            <Link2 aria-hidden className="h-4 w-4" />
          )}
          <span className="truncate">{preview?.siteName || siteOf(href)}</span>
        </span>
        <span className="line-clamp-2 text-sm font-semibold">{title}</span>
        {!small && preview?.description && (
          <span className="line-clamp-2 text-xs text-muted">{preview.description}</span>
        )}
      </span>
    </a>
  );
}

/** A link block inside the editor: a card or an embedded page, with its size and conversion bar. */
export function LinkBlockView({ node, updateAttributes, selected, editor, getPos }: ReactNodeViewProps) {
  const href = String(node.attrs.href ?? '');
  const mode = node.attrs.mode as LinkBlockMode;
  const size = node.attrs.size as LinkBlockSize;
  return (
    <NodeViewWrapper
      data-testid="link-block"
      className={clsx(
        'group relative my-2 rounded-xl',
        selected && 'outline-2 outline-offset-2 outline-brand',
      )}
      data-drag-handle
    >
      <div
        contentEditable={false}
        className="absolute right-2 top-2 z-10 hidden items-center gap-0.5 rounded-lg border border-line bg-panel p-0.5 shadow group-hover:flex"
      >
        {SIZES.map(([value, label]) => (
          <button
            key={value}
            type="button"
            className={clsx(
              'h-6 w-6 rounded-md text-xs font-semibold',
              size === value ? 'bg-brand text-white' : 'text-muted hover:bg-surface',
            )}
            onClick={() => updateAttributes({ size: value })}
          >
            {label}
          </button>
        ))}
        <button
          type="button"
          title="Ir a la página"
          aria-label="Ir a la página"
          className="flex h-6 w-6 items-center justify-center rounded-md text-muted hover:bg-surface"
          onClick={() => href && window.open(href, '_blank', 'noopener,noreferrer')}
        >
          <ExternalLink aria-hidden className="h-3.5 w-3.5" />
        </button>
        <button
          type="button"
          className="h-6 rounded-md px-1.5 text-xs text-muted hover:bg-surface"
          onClick={() => {
            const pos = getPos();
            if (typeof pos === 'number') linkBlockToLink(editor, pos);
          }}
        >
          Volver a link normal
        </button>
      </div>
      {mode === 'embed' ? (
        isWeb(href) ? (
          <iframe
            src={href}
            title={href}
            loading="lazy"
            sandbox="allow-scripts allow-popups allow-forms"
            allowFullScreen
            referrerPolicy="strict-origin-when-cross-origin"
            className="w-full rounded-xl border border-line"
            style={{ height: EMBED_HEIGHT[size] }}
          />
        ) : (
          <div className="rounded-xl border border-dashed border-line p-4 text-sm text-muted">{href}</div>
        )
      ) : (
        <LinkCard href={href} size={size} />
      )}
    </NodeViewWrapper>
  );
}
