// Reads and writes of notes: pages, blocks and reminders. Reads that fail throw; writes answer a
// `WriteResult`. An update or delete asks its rows back, since one that the row rules refuse (or
// that finds its row gone) changes nothing and raises nothing.

import { useQuery } from '@tanstack/react-query';
import { backend, type Backend } from '../core/backend/client';
import { rowOf, rowsOf } from '../core/backend/read';
import { changed, succeeded, type WriteResult } from '../core/backend/write';
import { cacheKeys } from '../core/cache/keys';
import { dailyTitle, dayKey } from './days';
import { escapeLike, refersTo } from './markup';
import type { BlockFields, NoteBlock } from './tree';

export interface NotePage {
  id: string;
  company_id: string;
  title: string;
  title_norm: string;
  is_journal: boolean;
  journal_date: string | null;
  favorite: boolean;
  updated_at: string;
}

export interface NoteReminder {
  id: string;
  company_id: string;
  block_id: string | null;
  page_id: string | null;
  text: string;
  remind_at: string;
  done: boolean;
}

export interface PageReferences {
  page: NotePage;
  blocks: NoteBlock[];
}

const client = (): Backend => backend();
const now = () => new Date().toISOString();
const norm = (title: string) => title.trim().toLowerCase();

// Pages ---------------------------------------------------------------------------------------

export async function listPages(company: string): Promise<NotePage[]> {
  const answer = await client()
    .from('note_pages')
    .select('*')
    .eq('company_id', company)
    .order('updated_at', { ascending: false });
  return rowsOf<NotePage>('páginas', answer);
}

export function usePages(company: string | null) {
  return useQuery({
    queryKey: cacheKeys.notePages(company ?? undefined),
    queryFn: () => listPages(company!),
    enabled: !!company,
  });
}

export async function findPage(company: string, title: string): Promise<NotePage | null> {
  const answer = await client()
    .from('note_pages')
    .select('*')
    .eq('company_id', company)
    .eq('title_norm', norm(title))
    .maybeSingle();
  return rowOf<NotePage>('página por título', answer);
}

async function insertPage(company: string, fields: Partial<NotePage> & { title: string }): Promise<NotePage> {
  const answer = await client()
    .from('note_pages')
    .insert({ company_id: company, ...fields, title: fields.title.trim() })
    .select('*')
    .single();
  if (answer.error) {
    // Another writer may have made the same title first: that page is the answer.
    const existing = await findPage(company, fields.title);
    if (existing) return existing;
  }
  return rowOf<NotePage>('crear página', answer)!;
}

export async function getOrCreatePage(company: string, title: string): Promise<NotePage> {
  return (await findPage(company, title)) ?? insertPage(company, { title });
}

/** The daily page of a local day; a page already titled as the day becomes it. */
export async function dailyPage(company: string, date: Date): Promise<NotePage> {
  const day = dayKey(date);
  const title = dailyTitle(date);
  const answer = await client()
    .from('note_pages')
    .select('*')
    .eq('company_id', company)
    .eq('journal_date', day)
    .limit(1)
    .maybeSingle();
  const byDay = rowOf<NotePage>('diario', answer);
  if (byDay) return byDay;
  const byTitle = await findPage(company, title);
  if (byTitle) {
    if (byTitle.is_journal && byTitle.journal_date === day) return byTitle;
    void client().from('note_pages').update({ is_journal: true, journal_date: day }).eq('id', byTitle.id);
    return { ...byTitle, is_journal: true, journal_date: day };
  }
  return insertPage(company, { title, is_journal: true, journal_date: day });
}

/** Renames; the unique-violation code tells a taken title from other failures. */
export async function renamePage(
  id: string,
  title: string,
): Promise<{ ok: true } | { ok: false; taken: boolean }> {
  const answer = await client()
    .from('note_pages')
    .update({ title: title.trim(), updated_at: now() })
    .eq('id', id)
    .select('id');
  if (answer.error) return { ok: false, taken: answer.error.code === '23505' };
  return answer.data?.length ? { ok: true } : { ok: false, taken: false };
}

export const deletePage = (id: string): Promise<WriteResult> =>
  changed(client().from('note_pages').delete().eq('id', id).select('id'));

export const touchPage = (id: string): Promise<WriteResult> =>
  changed(client().from('note_pages').update({ updated_at: now() }).eq('id', id).select('id'));

export const setFavorite = (id: string, favorite: boolean): Promise<WriteResult> =>
  changed(client().from('note_pages').update({ favorite }).eq('id', id).select('id'));

export async function recentDailyPages(company: string, n = 7): Promise<NotePage[]> {
  const answer = await client()
    .from('note_pages')
    .select('*')
    .eq('company_id', company)
    .eq('is_journal', true)
    .order('journal_date', { ascending: false })
    .limit(n);
  return rowsOf<NotePage>('diarios', answer);
}

/** Days between `from` and `to` (inclusive) whose daily page has a block with text. */
export async function daysWithNotes(company: string, from: string, to: string): Promise<Set<string>> {
  const pages = rowsOf<{ id: string; journal_date: string }>(
    'días con notas',
    await client()
      .from('note_pages')
      .select('id, journal_date')
      .eq('company_id', company)
      .eq('is_journal', true)
      .gte('journal_date', from)
      .lte('journal_date', to),
  );
  if (pages.length === 0) return new Set();
  const blocks = rowsOf<{ page_id: string; content: string }>(
    'bloques de los días',
    await client()
      .from('note_blocks')
      .select('page_id, content')
      .in(
        'page_id',
        pages.map((p) => p.id),
      )
      .neq('content', ''),
  );
  const filled = new Set(blocks.filter((b) => b.content.trim() !== '').map((b) => b.page_id));
  return new Set(pages.filter((p) => filled.has(p.id)).map((p) => p.journal_date));
}

// Blocks --------------------------------------------------------------------------------------

export async function loadBlocks(page: string): Promise<NoteBlock[]> {
  const answer = await client()
    .from('note_blocks')
    .select('*')
    .eq('page_id', page)
    .order('sort', { ascending: true });
  return rowsOf<NoteBlock>('bloques', answer);
}

export const insertBlock = (block: NoteBlock): Promise<WriteResult> =>
  succeeded(
    client()
      .from('note_blocks')
      .insert({
        id: block.id,
        company_id: block.company_id,
        page_id: block.page_id,
        parent_id: block.parent_id,
        sort: block.sort,
        content: block.content ?? '',
        collapsed: block.collapsed,
      }),
  );

export const updateBlock = (id: string, fields: BlockFields): Promise<WriteResult> =>
  changed(
    client()
      .from('note_blocks')
      .update({ ...fields, updated_at: now() })
      .eq('id', id)
      .select('id'),
  );

export const deleteBlock = (id: string): Promise<WriteResult> =>
  changed(client().from('note_blocks').delete().eq('id', id).select('id'));

/** At most six blocks whose text contains `q`, taken literally. */
export async function findBlocks(company: string, q: string, except?: string): Promise<NoteBlock[]> {
  const text = q.trim();
  if (!text) return [];
  const answer = await client()
    .from('note_blocks')
    .select('*')
    .eq('company_id', company)
    .neq('content', '')
    .ilike('content', `%${escapeLike(text)}%`)
    .limit(except ? 7 : 6);
  return rowsOf<NoteBlock>('buscar bloques', answer)
    .filter((b) => b.id !== except)
    .slice(0, 6);
}

export interface BlockWithPage {
  block: NoteBlock;
  page: NotePage | null;
}

// Referenced blocks for the life of the session's user: cleared when the user changes.
const referenced = new Map<string, Promise<BlockWithPage | null>>();
let referencedUser: string | null = null;

export function forgetReferencedBlocks(user: string | null) {
  if (user === referencedUser) return;
  referenced.clear();
  referencedUser = user;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function blockWithPage(id: string): Promise<BlockWithPage | null> {
  const known = referenced.get(id);
  if (known) return known;
  const load = (async () => {
    // A malformed id names no block; asking would only earn an error.
    if (!UUID.test(id)) return null;
    const block = rowOf<NoteBlock>(
      'bloque',
      await client().from('note_blocks').select('*').eq('id', id).maybeSingle(),
    );
    if (!block) return null;
    const page = rowOf<NotePage>(
      'página',
      await client().from('note_pages').select('*').eq('id', block.page_id).maybeSingle(),
    );
    return { block, page };
  })();
  referenced.set(id, load);
  // A failed read is not an answer: the next reference asks again.
  load.catch(() => referenced.delete(id));
  return load;
}

/** Blocks of other pages that really name the page, grouped by page. */
export async function linkedReferences(
  company: string,
  pageId: string,
  title: string,
): Promise<PageReferences[]> {
  const t = title.trim();
  if (!t) return [];
  const found = rowsOf<NoteBlock>(
    'referencias',
    await client()
      .from('note_blocks')
      .select('*')
      .eq('company_id', company)
      .neq('page_id', pageId)
      .ilike('content', `%${escapeLike(t)}%`),
  ).filter((b) => refersTo(b.content, t));
  if (found.length === 0) return [];
  const ids = [...new Set(found.map((b) => b.page_id))];
  const pages = rowsOf<NotePage>(
    'páginas de referencias',
    await client().from('note_pages').select('*').in('id', ids),
  );
  const byId = new Map(pages.map((p) => [p.id, p]));
  const groups = new Map<string, PageReferences>();
  for (const b of found) {
    const page = byId.get(b.page_id);
    if (!page) continue;
    const group = groups.get(page.id) ?? { page, blocks: [] };
    group.blocks.push(b);
    groups.set(page.id, group);
  }
  return [...groups.values()];
}

// Reminders -----------------------------------------------------------------------------------

export async function listReminders(company: string): Promise<NoteReminder[]> {
  const answer = await client()
    .from('note_reminders')
    .select('*')
    .eq('company_id', company)
    .eq('done', false)
    .order('remind_at', { ascending: true });
  return rowsOf<NoteReminder>('recordatorios', answer);
}

export function useReminders(company: string | null) {
  return useQuery({
    queryKey: cacheKeys.noteReminders(company ?? undefined),
    queryFn: () => listReminders(company!),
    enabled: !!company,
  });
}

export const createReminder = (
  r: Pick<NoteReminder, 'company_id' | 'block_id' | 'page_id' | 'text' | 'remind_at'>,
) => succeeded(client().from('note_reminders').insert(r).select('id').single());

export const updateReminder = (
  id: string,
  fields: Partial<Pick<NoteReminder, 'text' | 'remind_at' | 'done' | 'block_id'>>,
) => changed(client().from('note_reminders').update(fields).eq('id', id).select('id'));

export const deleteReminder = (id: string): Promise<WriteResult> =>
  changed(client().from('note_reminders').delete().eq('id', id).select('id'));
