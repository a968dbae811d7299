// Per-member workload figures for the settings pages.

export interface WorkloadTask {
  assignee_id: string | null;
  completed: boolean | null;
  completed_at?: string | null;
  due_date: string | null;
}

export interface WorkloadProjectMember {
  user_id: string | null;
  project_id: string | null;
}

export interface WorkloadFile {
  uploaded_by: string | null;
  size_bytes: number | null;
}

export interface MemberWorkload {
  assigned: number;
  completed: number;
  overdue: number;
  onTimePct: number | null;
  activeProjects: number;
  files: number;
  bytes: number;
}

/** Today as the user sees it: the local calendar day, written YYYY-MM-DD. */
export function localToday(now: Date = new Date()): string {
  const y = now.getFullYear();
  const m = String(now.getMonth() + 1).padStart(2, '0');
  const d = String(now.getDate()).padStart(2, '0');
  return `${y}-${m}-${d}`;
}

export function computeWorkload(
  tasks: WorkloadTask[],
  projectMembers: WorkloadProjectMember[],
  files: WorkloadFile[],
  today: string,
): Record<string, MemberWorkload> {
  const out: Record<string, MemberWorkload> = {};
  const projects: Record<string, Set<string>> = {};
  const entry = (id: string) =>
    (out[id] ??= {
      assigned: 0,
      completed: 0,
      overdue: 0,
      onTimePct: null,
      activeProjects: 0,
      files: 0,
      bytes: 0,
    });

  for (const t of tasks) {
    if (!t.assignee_id) continue;
    const w = entry(t.assignee_id);
    w.assigned += 1;
    if (t.completed) w.completed += 1;
    else if (t.due_date && t.due_date.slice(0, 10) < today) w.overdue += 1;
  }
  for (const pm of projectMembers) {
    if (!pm.user_id) continue;
    entry(pm.user_id);
    (projects[pm.user_id] ??= new Set()).add(String(pm.project_id));
  }
  for (const f of files) {
    if (!f.uploaded_by) continue;
    const w = entry(f.uploaded_by);
    w.files += 1;
    w.bytes += Number(f.size_bytes ?? 0) || 0;
  }
  for (const [id, w] of Object.entries(out)) {
    w.activeProjects = projects[id]?.size ?? 0;
    w.onTimePct = w.assigned > 0 ? Math.round(((w.assigned - w.overdue) / w.assigned) * 100) : null;
  }
  return out;
}
