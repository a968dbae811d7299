// Comment thread rules: who wrote what, what a sent comment holds, reaction tallies and the
// relative time shown beside each comment.

import { format } from 'date-fns';
import { es } from 'date-fns/locale';
import { extractMentions, richTextHasContent, sanitizeRichText } from '../../richtext';
import { REACTIONS, type ReactionKey } from '../records';

export type AuthorKind = 'team' | 'client';

export interface ThreadAuthor {
  kind: AuthorKind;
  name: string;
  id: string | null;
}

/** The name a comment goes out with: the typed one when asked, else the given one, else a fallback. */
export function authorNameFor(author: ThreadAuthor, typed: string | null): string {
  const name = (typed !== null ? typed : author.name).trim();
  return name || (author.kind === 'client' ? 'Cliente' : 'Equipo');
}

/** The body and mentions of a comment to send, or null when it holds nothing to send. */
export function commentContent(html: string): { body: string; mentions: { id: string; kind: string; name: string }[] } | null {
  const body = sanitizeRichText(html, { images: false });
  if (!richTextHasContent(body)) return null;
  return { body, mentions: extractMentions(body) };
}

interface Reaction {
  id: string;
  comment_id: string;
  reaction: string;
  actor_kind: string;
  actor_id: string | null;
  actor_name: string;
}

/** Whether the reaction is the author's own. */
export function isMine(reaction: Reaction, author: ThreadAuthor, nameInUse: string): boolean {
  if (author.kind === 'team') return author.id !== null && reaction.actor_id === author.id;
  return reaction.actor_kind === 'client' && reaction.actor_name === nameInUse;
}

export interface Tally {
  key: ReactionKey;
  count: number;
  mine: boolean;
}

/** Per comment, the reactions with a count above 0, in key order. */
export function tallyReactions(
  reactions: readonly Reaction[],
  author: ThreadAuthor,
  nameInUse: string,
): Map<string, Tally[]> {
  const byComment = new Map<string, Map<string, { count: number; mine: boolean }>>();
  for (const r of reactions) {
    const keys = byComment.get(r.comment_id) ?? new Map();
    byComment.set(r.comment_id, keys);
    const t = keys.get(r.reaction) ?? { count: 0, mine: false };
    keys.set(r.reaction, { count: t.count + 1, mine: t.mine || isMine(r, author, nameInUse) });
  }
  const out = new Map<string, Tally[]>();
  for (const [comment, keys] of byComment) {
    out.set(
      comment,
      REACTIONS.filter((r) => keys.has(r.value)).map((r) => ({ key: r.value, ...keys.get(r.value)! })),
    );
  }
  return out;
}

/** The own reaction of that key on that comment, which a toggle deletes; none means insert. */
export const ownReaction = <R extends Reaction>(
  reactions: readonly R[],
  commentId: string,
  key: string,
  author: ThreadAuthor,
  nameInUse: string,
): R | undefined =>
  reactions.find((r) => r.comment_id === commentId && r.reaction === key && isMine(r, author, nameInUse));

/** "ahora", "hace N min", "hace N h", else the date with day, short month and time. */
export function relativeTime(at: string, now: Date): string {
  const when = new Date(at);
  const seconds = (now.getTime() - when.getTime()) / 1000;
  if (seconds < 60) return 'ahora';
  if (seconds < 3600) return `hace ${Math.floor(seconds / 60)} min`;
  if (seconds < 86400) return `hace ${Math.floor(seconds / 3600)} h`;
  return format(when, "d MMM, HH:mm", { locale: es });
}

/** Everyone "@" offers in the editor's thread: the members, then the task's client. */
export function mentionCandidates(
  members: readonly { id: string; full_name: string | null }[],
  client: { id: string | null; name: string | null },
) {
  return [
    ...members.map((m) => ({ id: m.id, label: m.full_name?.trim() || 'Usuario', kind: 'team' })),
    { id: client.id ?? 'cliente', label: client.name?.trim() || 'Cliente', kind: 'client' },
  ];
}
