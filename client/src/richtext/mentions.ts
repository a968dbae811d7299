// Who the "@" list offers for a query.

export interface MentionCandidate {
  id: string;
  label: string;
  /** "client" for a client; anything else is a member of the team. */
  kind: string;
}

export const MENTION_LIMIT = 8;

/** Candidates whose label contains the query (letter case ignored), at most eight, in the host's order. */
export function mentionMatches(candidates: MentionCandidate[], query: string): MentionCandidate[] {
  const q = query.toLowerCase();
  return candidates.filter((c) => c.label.toLowerCase().includes(q)).slice(0, MENTION_LIMIT);
}
