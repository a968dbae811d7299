-- Every member drags a board's columns into a new order; every other column setting (name,
-- colour, limit, client role, board) stays with managers. Members reach only the columns of the
-- boards they see, and may change nothing but position.

create function private.board_columns_guard_member() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() and not public.is_manager(old.company_id)
     and (new.name, new.color, new.wip_limit, new.client_role, new.board_id, new.company_id)
         is distinct from (old.name, old.color, old.wip_limit, old.client_role, old.board_id, old.company_id) then
    raise exception 'Solo los administradores del espacio pueden cambiar las columnas.' using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger board_columns_10_guard_member before update on public.board_columns
  for each row execute function private.board_columns_guard_member();

create policy board_columns_move on public.board_columns for update to authenticated
  using (company_id in (select private.member_companies()) and board_id not in (select private.hidden_boards()))
  with check (company_id in (select private.member_companies()) and board_id not in (select private.hidden_boards()));

revoke execute on function private.board_columns_guard_member() from public;
