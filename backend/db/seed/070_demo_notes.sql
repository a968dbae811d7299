-- The demo workspace's notes: yesterday's and today's daily pages, a few pages linked from them
-- (tasks, headings, tags, properties, a quote, a block reference) and reminders that are
-- overdue, due today and due next week. Days are the machine's local days, as the interface
-- reads them.
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  cid uuid := (select id from public.companies where name = 'Estudio Demo' and created_by = owner_id);
  months text[] := array['enero', 'febrero', 'marzo', 'abril', 'mayo', 'junio', 'julio', 'agosto',
                         'septiembre', 'octubre', 'noviembre', 'diciembre'];
  today date := current_date;
  p_today uuid;
  p_yesterday uuid;
  p_ideas uuid;
  p_aurora uuid;
  b_kickoff uuid := gen_random_uuid();
  b_call uuid := gen_random_uuid();
  b_parent uuid := gen_random_uuid();
  b_brief uuid := gen_random_uuid();
begin
  if cid is null then
    raise exception 'the demo workspace must exist before its notes are seeded';
  end if;

  insert into public.note_pages (company_id, title, is_journal, journal_date, updated_at)
  select cid, extract(day from d)::int || ' de ' || months[extract(month from d)::int] || ' de ' || extract(year from d)::int,
         true, to_char(d, 'YYYY-MM-DD'), d + time '18:00'
  from (values (today), (today - 1)) v(d);
  p_today := (select id from public.note_pages where company_id = cid and journal_date = to_char(today, 'YYYY-MM-DD'));
  p_yesterday := (select id from public.note_pages where company_id = cid and journal_date = to_char(today - 1, 'YYYY-MM-DD'));

  insert into public.note_pages (company_id, title, favorite, updated_at)
  values (cid, 'Ideas de campaña', true, now() - interval '2 hours')
  returning id into p_ideas;
  insert into public.note_pages (company_id, title, updated_at)
  values (cid, 'Café Aurora', now() - interval '1 day')
  returning id into p_aurora;

  insert into public.note_blocks (id, company_id, page_id, parent_id, sort, content) values
    (b_kickoff, cid, p_yesterday, null, 0, 'Reunión de arranque con [[Café Aurora]]'),
    (gen_random_uuid(), cid, p_yesterday, b_kickoff, 0, 'DONE Enviar el acta a **Lucía**'),
    (gen_random_uuid(), cid, p_yesterday, b_kickoff, 1, 'Presupuesto aprobado: ver `v2`'),
    (b_call, cid, p_today, null, 0, 'TODO Llamar a [[Café Aurora]] por la paleta #branding'),
    (b_parent, cid, p_today, null, 1, 'NOW Revisar propuestas de [[Ideas de campaña]]'),
    (gen_random_uuid(), cid, p_today, b_parent, 0, 'LATER Moodboard con referencias de https://example.com/moodboard'),
    (gen_random_uuid(), cid, p_today, b_parent, 1, 'Ver ((' || b_kickoff || '))'),
    (gen_random_uuid(), cid, p_ideas, null, 0, '# Campaña de primavera'),
    (gen_random_uuid(), cid, p_ideas, null, 1, 'tags:: branding, redes, primavera'),
    (b_brief, cid, p_ideas, null, 2, 'Concepto: *café de barrio* con luz de mañana'),
    (gen_random_uuid(), cid, p_ideas, b_brief, 0, '> Lo pequeño también se celebra'),
    (gen_random_uuid(), cid, p_ideas, null, 3, '---'),
    (gen_random_uuid(), cid, p_ideas, null, 4, 'DOING Guion del reel de 20 s'),
    (gen_random_uuid(), cid, p_aurora, null, 0, 'cliente:: Café Aurora'),
    (gen_random_uuid(), cid, p_aurora, null, 1, 'Prefieren tonos cálidos y tipografía con serifa #branding');

  insert into public.note_reminders (company_id, block_id, page_id, text, remind_at) values
    (cid, b_kickoff, p_yesterday, 'Reunión de arranque con Café Aurora', (today - 1) + time '09:00'),
    (cid, b_call, p_today, 'Llamar a Café Aurora por la paleta #branding', today + time '17:30'),
    (cid, b_parent, p_today, 'Revisar propuestas de Ideas de campaña', (today + 7) + time '10:00');
end
$$;
