// Notes through the official client: the searches of the outliner (case-insensitive substring
// with "\", "%" and "_" taken literally), not-equal and list filters, a missing page as no row,
// a second page of the same title as the unique-violation code, a malformed id as a client
// error, and instants in one UTC form.
import { beforeAll, describe, expect, it } from 'vitest';
import { randomUUID } from 'node:crypto';
import { signedIn } from './helpers.js';

let sb;
let cid;
let page;

const like = (q) => `%${q.replace(/[\\%_]/g, '\\$&')}%`;
const contents = (res) => {
  if (res.error) throw new Error(JSON.stringify(res.error));
  return res.data.map((r) => r.content).sort();
};

beforeAll(async () => {
  ({ sb } = await signedIn('notas'));
  const made = await sb.from('companies').insert({ name: `Notas ${randomUUID().slice(0, 8)}` }).select('id').single();
  if (made.error) throw new Error(JSON.stringify(made.error));
  cid = made.data.id;
  const p = await sb.from('note_pages').insert({ company_id: cid, title: ' Plan Ñandú ' }).select('*').single();
  if (p.error) throw new Error(JSON.stringify(p.error));
  page = p.data;
  const rows = ['50% menos', '50 menos', 'a_b', 'axb', 'ruta c:\\datos', 'ruta c:datos', 'MAYÚSCULAS', '']
    .map((content, sort) => ({ id: randomUUID(), company_id: cid, page_id: page.id, sort, content }));
  const ins = await sb.from('note_blocks').insert(rows);
  if (ins.error) throw new Error(JSON.stringify(ins.error));
});

const blocks = () => sb.from('note_blocks').select('content').eq('company_id', cid);

describe('notes through the official client', () => {
  it.each([
    ['50%', ['50% menos']],
    ['a_b', ['a_b']],
    ['c:\\d', ['ruta c:\\datos']],
    ['mayúsculas', ['MAYÚSCULAS']],
  ])('searches %j literally and without regard to case', async (q, expected) => {
    expect(contents(await blocks().neq('content', '').ilike('content', like(q)))).toEqual(expected);
  });

  it('filters by not-equal and by a list, and trims and lowers titles', async () => {
    expect(contents(await blocks().neq('content', ''))).toHaveLength(7);
    expect(contents(await blocks().in('content', ['axb', 'a_b', 'otro']))).toEqual(['a_b', 'axb']);
    expect(page.title).toBe('Plan Ñandú');
    expect(page.title_norm).toBe('plan ñandú');
  });

  it('answers a missing page as no row and a taken title with the unique-violation code', async () => {
    const none = await sb.from('note_pages').select('*').eq('company_id', cid).eq('title_norm', 'no existe').maybeSingle();
    expect(none).toMatchObject({ data: null, error: null });
    const found = await sb.from('note_pages').select('id').eq('company_id', cid).eq('title_norm', 'plan ñandú').maybeSingle();
    expect(found.data?.id).toBe(page.id);
    const dup = await sb.from('note_pages').insert({ company_id: cid, title: 'PLAN ÑANDÚ' }).select('id').single();
    expect(dup.error?.code).toBe('23505');
  });

  it('refuses a malformed id filter as a client error', async () => {
    const bad = await sb.from('note_blocks').select('id').eq('id', 'no-es-un-uuid').maybeSingle();
    expect(bad.error?.code).toBe('22P02');
    expect(bad.status).toBeGreaterThanOrEqual(400);
    expect(bad.status).toBeLessThan(500);
  });

  it('writes and reads instants in one UTC form', async () => {
    const r = await sb
      .from('note_reminders')
      .insert({ company_id: cid, page_id: page.id, text: 'x', remind_at: '2026-03-05T10:30:00+02:00' })
      .select('remind_at')
      .single();
    expect(r.error).toBeNull();
    expect(new Date(r.data.remind_at).toISOString()).toBe('2026-03-05T08:30:00.000Z');
    expect(r.data.remind_at).toMatch(/^2026-03-05T08:30:00(\.0+)?(Z|\+00:00)$/);
    const touched = await sb.from('note_pages').update({ updated_at: '2000-01-01T00:00:00Z' }).eq('id', page.id).select('updated_at').single();
    expect(new Date(touched.data.updated_at).getFullYear()).toBeGreaterThan(2000);
  });
});
