-- What the demo dashboard shows beyond the cards: renewals and contract ends within the month,
-- and completion times spread over the last weeks for the production chart. Runs after the
-- production seed; days are counted from the seeding day.
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  cid uuid := (select id from public.companies where name = 'Estudio Demo' and created_by = owner_id);
begin
  if cid is null then
    raise exception 'the demo workspace must exist before its dashboard is seeded';
  end if;

  update public.clients set contract_end_date = current_date + 12
    where company_id = cid and name = 'Ruta Norte Viajes';
  update public.clients set renewal_date = current_date + 3
    where company_id = cid and name = 'Galería Arte Vivo';
  update public.clients set contract_end_date = current_date + 21
    where company_id = cid and name = 'Nube Fintech';

  -- Completed cards finished over the last seven weeks, two or three days apart.
  with done as (
    select id, row_number() over (order by id) as n from public.tasks
    where company_id = cid and completed
  )
  update public.tasks t set completed_at = now() - make_interval(days => ((done.n * 5) % 45)::int, hours => 3)
    from done where t.id = done.id;
end
$$;
