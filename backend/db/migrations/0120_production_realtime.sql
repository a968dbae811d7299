-- Boards follow other users' changes: their tables are on the change feed.
alter publication supabase_realtime add table
  public.tasks,
  public.board_columns,
  public.task_assignees,
  public.task_labels;
