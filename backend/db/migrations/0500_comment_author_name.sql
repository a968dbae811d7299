-- The name shown on a team comment is the author's own, not whatever the request sent: a
-- member cannot post under a colleague's name. It is the author's profile name, or "Equipo"
-- when the profile has none. Client comments keep the name sent (the portal asks for it).

create function private.team_comment_author_name() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if new.author_kind = 'team' then
    new.author_name := coalesce(
      (select nullif(btrim(p.full_name), '') from public.profiles p where p.id = new.author_id),
      'Equipo');
  end if;
  return new;
end
$$;

create trigger task_comments_author_name
  before insert or update of author_kind, author_id, author_name on public.task_comments
  for each row execute function private.team_comment_author_name();
