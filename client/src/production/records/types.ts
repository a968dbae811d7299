// Rows of the production tables as the backend returns them. Ids are UUID strings; days are
// "YYYY-MM-DD"; task start and due values may carry a local time ("YYYY-MM-DDTHH:MM");
// instants are ISO-8601 UTC strings.

import type {
  ClientRole,
  ProjectStatus,
  ProjectType,
  PhaseStatus,
  Recurrence,
  Reminder,
  LabelPriority,
  ReactionKey,
} from './enums';

/** A brief document: `body` holds HTML; older documents hold `sections` instead. */
export interface BriefDocument {
  body?: string;
  sections?: { title?: string; placeholder?: string }[];
}

/** Module key to on/off; a key without a boolean takes the module's default. */
export type ModulesEnabled = Partial<Record<string, boolean>>;

export interface ProjectRow {
  id: string;
  company_id: string;
  name: string;
  description: string | null;
  client_id: string | null;
  /** One of the project statuses; other values display as `activo`. */
  status: ProjectStatus | string;
  /** One of the project types; other values display as `otro`. */
  type: ProjectType | string;
  /**
   * Kept by the backend in project_budgets and read through the one-to-one embed: null for
   * people who may not see budgets.
   */
  budget: number | null;
  start_date: string | null;
  due_date: string | null;
  brief: BriefDocument | null;
  modules_enabled: ModulesEnabled | null;
  /** Set by the backend to the creating user. */
  created_by: string | null;
  created_at: string;
}

export interface ProjectPhaseRow {
  id: string;
  company_id: string;
  project_id: string;
  title: string;
  /** Key of the phase catalogue; any other key shows a document icon. */
  icon: string;
  color: string;
  status: PhaseStatus;
  position: number;
  created_at: string;
}

/** Maintained by the backend: a project's creator and the assignees of its tasks. */
export interface ProjectMemberRow {
  company_id: string;
  project_id: string;
  user_id: string;
}

export type BoardKind = 'inbox' | 'custom';

export interface BoardRow {
  id: string;
  company_id: string;
  kind: BoardKind;
  /** Required for custom boards; null for inboxes. */
  name: string | null;
  description: string | null;
  icon: string;
  color: string;
  bg: string;
  project_id: string | null;
  owner_id: string | null;
  /** The board the backend made for `project_id`; it cannot be deleted from the boards page. */
  is_project_board: boolean;
  created_at: string;
}

export interface BoardColumnRow {
  id: string;
  company_id: string;
  board_id: string;
  name: string;
  position: number;
  color: string;
  wip_limit: number | null;
  client_role: ClientRole | null;
}

export interface TaskRow {
  id: string;
  company_id: string;
  board_id: string;
  column_id: string;
  project_id: string | null;
  client_id: string | null;
  title: string;
  description: string | null;
  assignee_id: string | null;
  start_date: string | null;
  due_date: string | null;
  /** Null reads as `nunca`. */
  recurrence: Recurrence | null;
  /** Null reads as `ninguno`. */
  reminder: Reminder | null;
  labels: string[];
  completed: boolean;
  completed_at: string | null;
  pinned: boolean;
  position: number;
  cover_url: string | null;
  created_by: string | null;
  created_at: string;
  client_approved: boolean;
  client_approved_at: string | null;
}

export interface SubtaskRow {
  id: string;
  company_id: string;
  task_id: string;
  title: string;
  completed: boolean;
  position: number;
}

export interface TaskLabelRow {
  id: string;
  company_id: string;
  name: string;
  color: string;
  /** One of the label priorities; any other key reads as `ninguna`. */
  priority: LabelPriority | string;
  position: number;
}

export interface TaskAssigneeRow {
  company_id: string;
  task_id: string;
  user_id: string;
}

export type AuthorKind = 'team' | 'client';

export interface Mention {
  id: string;
  kind: AuthorKind;
  name: string;
}

export interface TaskCommentRow {
  id: string;
  company_id: string;
  task_id: string;
  parent_id: string | null;
  author_kind: AuthorKind;
  /** The member's user id; null for comments written for the client. */
  author_id: string | null;
  author_name: string;
  body: string;
  mentions: Mention[];
  created_at: string;
}

export interface CommentReactionRow {
  id: string;
  company_id: string;
  comment_id: string;
  reaction: ReactionKey;
  actor_kind: AuthorKind;
  actor_id: string | null;
  actor_name: string;
}

export interface BriefTemplateRow {
  id: string;
  company_id: string;
  name: string;
  content: BriefDocument;
  created_at: string;
}
