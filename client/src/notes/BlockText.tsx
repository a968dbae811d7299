// A block drawn from its markup. Every piece of text is drawn as text; the spans carry the
// source position of their first character so a press can put the caret on the same character.

import { useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import { isHost } from '../host';
import { openInBrowser } from '../core/hostServices';
import { blockKind, parseInline, propertyTags, sourceOffset, visibleText, type Token } from './markup';
import { blockWithPage, type BlockWithPage } from './api';

export type OpenPage = (title: string, side: boolean) => void;

interface Props {
  content: string;
  onOpenPage: OpenPage;
  /** References inside a referenced block show only as a chip. */
  resolveRefs?: boolean;
  onMarkerCycle?: () => void;
  onToggleDone?: () => void;
}

const MARKER_COLOURS: Record<string, string> = {
  TODO: 'text-muted',
  DOING: 'text-brand',
  // The marker hues, darkened on light backgrounds so small text stays readable.
  NOW: 'text-[#b42318] dark:text-[#e5484d]',
  LATER: 'text-[#8f5b00] dark:text-[#c77f00]',
  DONE: 'text-muted',
  CANCELED: 'text-muted',
};

const stop = (e: MouseEvent) => e.stopPropagation();

function openLink(href: string) {
  if (isHost()) void openInBrowser(href).catch((error) => console.error('No se pudo abrir el enlace', error));
  else window.open(href, '_blank', 'noopener,noreferrer');
}

function BlockRef({ id, onOpenPage }: { id: string; onOpenPage: OpenPage }) {
  const [state, setState] = useState<BlockWithPage | null | 'loading'>('loading');
  useEffect(() => {
    let live = true;
    blockWithPage(id).then(
      (r) => live && setState(r),
      () => live && setState(null),
    );
    return () => {
      live = false;
    };
  }, [id]);
  if (state === 'loading') return <span className="text-muted">…</span>;
  if (!state) return <span className="text-muted">⟨bloque no encontrado⟩</span>;
  const body = blockKind(state.block.content);
  const text = body.kind === 'text' ? body.body : state.block.content;
  return (
    <button
      type="button"
      className="rounded bg-surface px-1 text-left underline decoration-dotted"
      title={`De: ${state.page?.title ?? ''}`}
      onMouseDown={stop}
      onClick={() => state.page && onOpenPage(state.page.title, false)}
    >
      <Inline
        text={text}
        offset={0}
        source={state.block.content}
        onOpenPage={onOpenPage}
        resolveRefs={false}
        plain
      />
    </button>
  );
}

function TokenView({
  token,
  source,
  onOpenPage,
  resolveRefs,
  plain,
}: {
  token: Token;
  source: string;
  onOpenPage: OpenPage;
  resolveRefs: boolean;
  plain?: boolean;
}) {
  const src = sourceOffset(token, source, 0);
  // Inside a block reference (itself a button) links are drawn, not nested as controls.
  if (plain && (token.t === 'link' || token.t === 'tag' || token.t === 'url')) {
    return <span className="text-brand">{visibleText(token)}</span>;
  }
  switch (token.t) {
    case 'text':
      return <span data-src={src}>{token.text}</span>;
    case 'link':
    case 'tag':
      return (
        <button
          type="button"
          data-src={src}
          className="text-brand hover:underline"
          onMouseDown={stop}
          onClick={(e) => token.name && onOpenPage(token.name, e.shiftKey)}
        >
          {token.t === 'tag' ? `#${token.name}` : token.name}
        </button>
      );
    case 'bold':
      return <strong data-src={src}>{token.text}</strong>;
    case 'italic':
      return <em data-src={src}>{token.text}</em>;
    case 'code':
      return (
        <code data-src={src} className="rounded bg-surface px-1 text-[0.9em]">
          {token.text}
        </code>
      );
    case 'url':
      return (
        <a
          href={token.href}
          target="_blank"
          rel="noopener noreferrer"
          className="text-brand underline"
          onMouseDown={stop}
          onClick={(e) => {
            e.preventDefault();
            openLink(token.href);
          }}
        >
          {token.href}
        </a>
      );
    case 'ref':
      return resolveRefs ? (
        <BlockRef id={token.id} onOpenPage={onOpenPage} />
      ) : (
        <span className="text-muted">⟨bloque⟩</span>
      );
  }
}

function Inline({
  text,
  offset,
  source,
  onOpenPage,
  resolveRefs,
  plain,
}: {
  text: string;
  offset: number;
  source: string;
  onOpenPage: OpenPage;
  resolveRefs: boolean;
  plain?: boolean;
}) {
  const tokens = parseInline(text, offset);
  return (
    <>
      {tokens.map((t) => (
        <TokenView
          key={t.start}
          token={t}
          source={source}
          onOpenPage={onOpenPage}
          resolveRefs={resolveRefs}
          plain={plain}
        />
      ))}
    </>
  );
}

export function BlockText({ content, onOpenPage, resolveRefs = true, onMarkerCycle, onToggleDone }: Props) {
  const kind = blockKind(content);
  if (kind.kind === 'separator') return <hr className="my-2 border-line" />;
  if (kind.kind === 'property') {
    const tags = propertyTags(kind.key, kind.value);
    return (
      <span>
        <span className="mr-2 font-medium text-muted">{kind.key}</span>
        {tags
          ? tags.map((t) => (
              <button
                key={t}
                type="button"
                className="mr-1 rounded bg-surface px-1 text-brand"
                onMouseDown={stop}
                onClick={(e) => onOpenPage(t, e.shiftKey)}
              >
                #{t}
              </button>
            ))
          : kind.value || '—'}
      </span>
    );
  }
  if (kind.kind === 'quote') {
    return (
      <blockquote className="border-l-2 border-line pl-2 italic">
        <Inline
          text={kind.text}
          offset={kind.textStart}
          source={content}
          onOpenPage={onOpenPage}
          resolveRefs={resolveRefs}
        />
      </blockquote>
    );
  }
  let body: ReactNode =
    content.trim() === '' ? (
      ' '
    ) : (
      <Inline
        text={kind.body}
        offset={kind.bodyStart}
        source={content}
        onOpenPage={onOpenPage}
        resolveRefs={resolveRefs}
      />
    );
  if (kind.heading) {
    const size = ['', 'text-2xl', 'text-xl', 'text-lg'][kind.heading];
    body = (
      <span role="heading" aria-level={kind.heading + 1} className={`${size} font-semibold`}>
        {body}
      </span>
    );
  }
  if (!kind.marker) return <>{body}</>;
  return (
    <span>
      <input
        type="checkbox"
        aria-label="Hecha"
        checked={kind.done}
        onMouseDown={stop}
        onChange={() => onToggleDone?.()}
        className="mr-1.5 translate-y-0.5"
      />
      <button
        type="button"
        className={`mr-1.5 text-xs font-semibold ${MARKER_COLOURS[kind.marker]}`}
        onMouseDown={stop}
        onClick={() => onMarkerCycle?.()}
      >
        {kind.marker}
      </button>
      <span className={kind.done ? 'text-muted line-through' : undefined}>{body}</span>
    </span>
  );
}

/** Where a press on drawn text puts the caret in the source; the end when it cannot tell. */
export function caretFromPoint(content: string, x: number, y: number): number {
  const kind = blockKind(content);
  if (kind.kind === 'property' || /\(\([0-9a-fA-F-]{36}\)\)/.test(content)) return content.length;
  const doc = document as Document & { caretRangeFromPoint?: (x: number, y: number) => Range | null };
  const range = doc.caretRangeFromPoint?.(x, y);
  const node = range?.startContainer;
  const el = node?.parentElement?.closest<HTMLElement>('[data-src]');
  if (!range || !el || node?.nodeType !== Node.TEXT_NODE) return content.length;
  return Math.min(Number(el.dataset.src) + range.startOffset, content.length);
}
