import type { MutableRefObject } from 'react';
import type { SuggestionProps } from '@tiptap/suggestion';
import { Building2 } from 'lucide-react';
import clsx from 'clsx';
import { PickMenu, type KeyHandler } from './PickList';
import type { MentionCandidate } from './mentions';

export type MentionProps = SuggestionProps<
  MentionCandidate,
  { id: string; label: string; kind: string | null }
>;

/** The "@" list: matching candidates with a badge and their kind. */
export function MentionList({
  props,
  keysRef,
  onEscape,
}: {
  props: MentionProps;
  keysRef: MutableRefObject<KeyHandler | null>;
  onEscape: () => void;
}) {
  const { items, command, query } = props;
  return (
    <PickMenu
      label="Menciones"
      rect={() => props.clientRect?.() ?? null}
      items={items}
      listKey={`${query}|${items.map((c) => c.id).join(',')}`}
      choose={(c) => command({ id: c.id, label: c.label, kind: c.kind === 'client' ? 'client' : null })}
      keysRef={keysRef}
      onEscape={onEscape}
      empty="Sin coincidencias"
      render={(c) => {
        const client = c.kind === 'client';
        return (
          <>
            <span
              aria-hidden
              className={clsx(
                'flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-xs font-semibold',
                client ? 'bg-green-100 text-green-700' : 'bg-brand/10 text-brand',
              )}
            >
              {client ? <Building2 className="h-3.5 w-3.5" /> : c.label.charAt(0).toUpperCase()}
            </span>
            <span className="min-w-0 flex-1 truncate">{c.label}</span>
            <span className="text-xs text-muted">{client ? 'Cliente' : 'Equipo'}</span>
          </>
        );
      }}
    />
  );
}
