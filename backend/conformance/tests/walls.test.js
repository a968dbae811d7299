// Two people opening a project's wall for the first time at once: each reads, finds none and
// inserts; the loser's insert is refused by the one-wall-per-project rule and its second read
// finds the winner's wall. Both end with the same wall.
import { beforeAll, describe, expect, it } from 'vitest';
import { signedIn, sql } from './helpers.js';

let owner;
let member;
let cid;

beforeAll(async () => {
  [owner, member] = await Promise.all([signedIn('wall-owner'), signedIn('wall-member')]);
  const { data, error } = await owner.sb.from('companies').insert({ name: 'Muros' }).select('id').single();
  if (error) throw error;
  cid = data.id;
  sql(`insert into public.memberships (user_id, company_id, role, role_id) values (:'m', :'c', 'member', null)`, {
    m: member.user.id,
    c: cid,
  });
});

/** What the interface does when it opens a project's wall. */
async function openWall(sb, projectId) {
  const read = () => sb.from('walls').select('id, company_id, project_id').eq('project_id', projectId).maybeSingle();
  const first = await read();
  if (first.error) throw first.error;
  if (first.data) return { wall: first.data, inserted: false };
  const made = await sb.from('walls').insert({ company_id: cid, project_id: projectId }).select('id, company_id, project_id').single();
  if (!made.error) return { wall: made.data, inserted: true };
  const again = await read();
  if (again.error || !again.data) throw made.error;
  return { wall: again.data, inserted: false, refused: made.error.code };
}

describe('walls', () => {
  it('two clients opening a new wall at once end with one wall', async () => {
    for (let round = 0; round < 5; round++) {
      const { data: project, error } = await owner.sb.from('projects').insert({ company_id: cid, name: `Muro ${round}` }).select('id').single();
      if (error) throw error;
      const [a, b] = await Promise.all([openWall(owner.sb, project.id), openWall(member.sb, project.id)]);
      expect(a.wall.id).toBe(b.wall.id);
      expect(Number(a.inserted) + Number(b.inserted)).toBe(1);
      expect([a.refused, b.refused].filter(Boolean).every((code) => code === '23505')).toBe(true);
      const { data: walls } = await member.sb.from('walls').select('id').eq('project_id', project.id);
      expect(walls).toHaveLength(1);
    }
  });
});
