-- A table read through the gateway stops once its rows pass the gateway's result limit
-- (--max-result): this function raises the error it then answers with (400).
create schema if not exists vemra_rest;
grant usage on schema vemra_rest to anon, authenticated, service_role;

create function vemra_rest.result_too_large(limit_bytes bigint)
returns boolean
language plpgsql
set search_path = ''
as $$
begin
  raise exception using
    errcode = '54000',
    message = format('The result is larger than %s bytes', limit_bytes),
    hint = 'Ask for fewer rows (limit, a narrower filter) or fewer columns.';
end
$$;

revoke all on function vemra_rest.result_too_large(bigint) from public;
grant execute on function vemra_rest.result_too_large(bigint) to anon, authenticated, service_role;
