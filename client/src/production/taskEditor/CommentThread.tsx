import { memo, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { CheckCheck, Eye, Heart, PartyPopper, SmilePlus, ThumbsUp } from 'lucide-react';
import clsx from 'clsx';
import { backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { useToast } from '../../core/toast/ToastProvider';
import { FloatingButton } from '../../ui';
import { RichTextDisplay, RichTextEditor, type MentionCandidate } from '../../richtext';
import { REACTIONS, type ReactionKey } from '../records';
import {
  deleteReaction,
  insertComment,
  insertReaction,
  useCommentReactions,
  useTaskComments,
  type TaskComment,
} from './api';
import { authorNameFor, commentContent, ownReaction, relativeTime, tallyReactions, type ThreadAuthor, type Tally } from './thread';

export interface CommentThreadProps {
  taskId: string;
  companyId: string;
  author: ThreadAuthor;
  /** A client thread may ask for the writer's name on a new thread. */
  askName?: boolean;
  mentionCandidates: MentionCandidate[];
}

const ICONS: Record<ReactionKey, typeof ThumbsUp> = {
  like: ThumbsUp,
  love: Heart,
  celebrate: PartyPopper,
  seen: Eye,
  done: CheckCheck,
};

/** Where the one open composer is: a new thread, or an answer to a top-level comment. */
type Composer = { parent: string | null } | null;

/** The comment thread with reactions, for a member (`team`) or a client (`client`). */
export const CommentThread = memo(function CommentThread({
  taskId,
  companyId,
  author,
  askName = false,
  mentionCandidates,
}: CommentThreadProps) {
  const comments = useTaskComments(taskId);
  const reactions = useCommentReactions(taskId);
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const [composer, setComposer] = useState<Composer>(null);
  const [typedName, setTypedName] = useState('');
  const nameInUse = authorNameFor(author, askName ? typedName : null);
  const all = comments.data ?? [];
  const top = all.filter((c) => !c.parent_id);
  const tallies = tallyReactions(reactions.data ?? [], author, nameInUse);
  const now = new Date();
  const client = author.kind === 'client';

  const toggle = async (commentId: string, key: ReactionKey) => {
    const own = ownReaction(reactions.data ?? [], commentId, key, author, nameInUse);
    const failed = own
      ? await deleteReaction(backend(), own.id)
      : await insertReaction(backend(), {
          company_id: companyId,
          comment_id: commentId,
          reaction: key,
          actor_kind: author.kind,
          actor_id: client ? null : author.id,
          actor_name: nameInUse,
        });
    if (failed) toast('No se pudo guardar la reacción.', 'error');
    await queryClient.invalidateQueries({ queryKey: cacheKeys.commentReactions(taskId) });
  };

  const send = async (html: string, parent: string | null) => {
    const content = commentContent(html);
    if (!content) return false;
    const failed = await insertComment(backend(), {
      company_id: companyId,
      task_id: taskId,
      parent_id: parent,
      author_kind: author.kind,
      author_id: client ? null : author.id,
      author_name: nameInUse,
      body: content.body,
      mentions: content.mentions,
    });
    if (failed) {
      toast('No se pudo enviar el comentario.', 'error');
      return false;
    }
    setComposer(null);
    await queryClient.invalidateQueries({ queryKey: cacheKeys.taskComments(taskId) });
    return true;
  };

  const composerFor = (parent: string | null) => (
    <CommentComposer
      askName={askName && parent === null}
      typedName={typedName}
      onTypedName={setTypedName}
      mentionCandidates={mentionCandidates}
      onCancel={() => setComposer(null)}
      onSend={(html) => send(html, parent)}
    />
  );

  const item = (c: TaskComment, reply: boolean) => (
    <div key={c.id} data-testid="comment" className={clsx('flex gap-3', reply && 'ml-10')}>
      <span
        aria-hidden
        className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-sm font-semibold text-white"
        style={{ background: c.author_kind === 'client' ? '#16a34a' : 'var(--color-brand, #2563eb)' }}
      >
        {(c.author_name.trim()[0] ?? '?').toUpperCase()}
      </span>
      <div className="min-w-0 flex-1 space-y-1">
        <p className="flex flex-wrap items-center gap-1.5 text-sm">
          <span className="font-semibold">{c.author_name}</span>
          <span className="rounded bg-surface px-1.5 text-[11px] font-medium text-muted">
            {c.author_kind === 'client' ? 'Cliente' : 'Equipo'}
          </span>
          <span className="text-xs text-muted">· {relativeTime(c.created_at, now)}</span>
        </p>
        <RichTextDisplay html={c.body} />
        <div className="flex flex-wrap items-center gap-1.5">
          <ReactionChips tallies={tallies.get(c.id) ?? []} onToggle={(k) => void toggle(c.id, k)} />
          <FloatingButton
            label="Reaccionar"
            placement="top-start"
            panelClassName="w-auto"
            className="rounded-full p-1 text-muted hover:bg-surface hover:text-ink"
            button={<SmilePlus aria-hidden className="h-4 w-4" />}
          >
            {(close) => (
              <div className="flex gap-1">
                {REACTIONS.map((r) => {
                  const Icon = ICONS[r.value];
                  return (
                    <button
                      key={r.value}
                      type="button"
                      title={r.label}
                      aria-label={r.label}
                      onClick={() => {
                        close();
                        void toggle(c.id, r.value);
                      }}
                      className="rounded-lg p-1.5 hover:bg-surface"
                    >
                      <Icon aria-hidden className="h-4 w-4" style={{ color: r.color }} />
                    </button>
                  );
                })}
              </div>
            )}
          </FloatingButton>
          {!reply && (
            <button type="button" onClick={() => setComposer({ parent: c.id })} className="text-xs font-medium text-muted hover:text-ink">
              Responder
            </button>
          )}
        </div>
      </div>
    </div>
  );

  return (
    <section className="space-y-3" aria-label="Comentarios">
      <h3 className="text-sm font-semibold">
        Comentarios{all.length > 0 && ` · ${all.length}`}
      </h3>
      {composer?.parent === null ? (
        composerFor(null)
      ) : (
        <button
          type="button"
          onClick={() => setComposer({ parent: null })}
          className="w-full rounded-xl border border-line px-4 py-2.5 text-left text-sm text-muted hover:bg-surface"
        >
          {client ? 'Aprobar con un comentario o pedir un cambio…' : 'Añadir un comentario…  (usa @ para mencionar)'}
        </button>
      )}
      {comments.isSuccess && all.length === 0 && (
        <p className="text-sm text-muted">
          {client
            ? 'Cuéntanos qué te parece: si lo apruebas tal cual o qué te gustaría ajustar. Tu opinión guía al equipo.'
            : 'Aún no hay comentarios. Escribe una nota para el cliente o el equipo.'}
        </p>
      )}
      <div className="space-y-4">
        {top.map((c) => (
          <div key={c.id} className="space-y-3">
            {item(c, false)}
            {all.filter((r) => r.parent_id === c.id).map((r) => item(r, true))}
            {composer?.parent === c.id && <div className="ml-10">{composerFor(c.id)}</div>}
          </div>
        ))}
      </div>
    </section>
  );
});

function ReactionChips({ tallies, onToggle }: { tallies: Tally[]; onToggle: (key: ReactionKey) => void }) {
  return (
    <>
      {tallies.map((t) => {
        const info = REACTIONS.find((r) => r.value === t.key)!;
        const Icon = ICONS[t.key];
        return (
          <button
            key={t.key}
            type="button"
            aria-pressed={t.mine}
            aria-label={`${info.label}: ${t.count}`}
            onClick={() => onToggle(t.key)}
            className={clsx(
              'inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs',
              t.mine ? 'border-transparent bg-surface font-semibold' : 'border-line',
            )}
          >
            <Icon aria-hidden className="h-3.5 w-3.5" style={{ color: info.color }} fill={t.mine ? info.color : 'none'} />
            {t.count}
          </button>
        );
      })}
    </>
  );
}

function CommentComposer({
  askName,
  typedName,
  onTypedName,
  mentionCandidates,
  onCancel,
  onSend,
}: {
  askName: boolean;
  typedName: string;
  onTypedName: (name: string) => void;
  mentionCandidates: MentionCandidate[];
  onCancel: () => void;
  onSend: (html: string) => Promise<boolean>;
}) {
  const [html, setHtml] = useState('');
  const [sending, setSending] = useState(false);
  const empty = commentContent(html) === null;
  return (
    <div className="space-y-2 rounded-xl border border-line p-3" data-testid="comment-composer">
      {askName && (
        <input
          value={typedName}
          onChange={(e) => onTypedName(e.target.value)}
          placeholder="Tu nombre"
          aria-label="Tu nombre"
          className="w-full rounded-lg border border-line bg-panel px-2 py-1.5 text-sm"
        />
      )}
      <RichTextEditor
        value={html}
        onChange={setHtml}
        placeholder="Escribe un comentario…  Usa @ para mencionar"
        mentionCandidates={mentionCandidates}
        label="Comentario"
        autoFocus
      />
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel} className="rounded-xl border border-line px-3 py-1.5 text-sm">
          Cancelar
        </button>
        <button
          type="button"
          disabled={sending || empty}
          onClick={async () => {
            setSending(true);
            const sent = await onSend(html);
            setSending(false);
            if (sent) setHtml('');
          }}
          className="rounded-xl bg-brand px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
        >
          Enviar
        </button>
      </div>
    </div>
  );
}
