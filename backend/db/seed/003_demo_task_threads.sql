-- Comment threads, reactions, descriptions and attachments on a few demo cards, so the task
-- editor shows them: a conversation with a reply and reactions, a comment written for the client,
-- and a document kept on the owner's computer (the browser shows its desktop-only placeholder).
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  admin_id uuid := (select id from auth.users where email = 'admin@vemra.test');
  member_id uuid := (select id from auth.users where email = 'miembro@vemra.test');
  cid uuid := (select id from public.companies where name = 'Estudio Demo' and created_by = owner_id);
  t record;
  first_id uuid;
  reply_id uuid;
  member_name text;
begin
  if cid is null then
    raise exception 'the demo workspace must exist before its task threads are seeded';
  end if;
  member_name := coalesce((select full_name from public.profiles where id = member_id), 'Miembro');
  for t in
    select id, project_id, title from public.tasks
    where company_id = cid and title in ('Propuesta de concepto', 'Textos principales')
    order by created_at limit 3
  loop
    update public.tasks
    set description = '<p>Tres caminos creativos para presentar: <strong>clásico</strong>, <em>atrevido</em> y minimalista.</p>'
    where id = t.id and description is null;

    insert into public.task_comments (company_id, task_id, author_kind, author_id, author_name, body, mentions, created_at)
    values (cid, t.id, 'team', admin_id, '', '<p>Subo los bocetos esta tarde. <span data-type="mention" data-id="'
            || member_id || '">@' || member_name || '</span>, ¿puedes revisar los textos?</p>',
            jsonb_build_array(jsonb_build_object('id', member_id, 'kind', 'team', 'name', member_name)),
            now() - interval '26 hours')
    returning id into first_id;
    insert into public.task_comments (company_id, task_id, parent_id, author_kind, author_id, author_name, body, created_at)
    values (cid, t.id, first_id, 'team', member_id, '', '<p>Claro, los tengo listos mañana.</p>', now() - interval '3 hours')
    returning id into reply_id;
    insert into public.task_comments (company_id, task_id, author_kind, author_id, author_name, body, created_at)
    values (cid, t.id, 'client', null, 'Cliente', '<p>Nos gusta mucho el camino minimalista.</p>', now() - interval '40 minutes');

    insert into public.comment_reactions (company_id, comment_id, reaction, actor_kind, actor_id, actor_name)
    values (cid, first_id, 'like', 'team', owner_id, 'Propietaria'),
           (cid, first_id, 'like', 'team', member_id, 'Miembro'),
           (cid, first_id, 'seen', 'team', owner_id, 'Propietaria'),
           (cid, reply_id, 'done', 'team', admin_id, 'Admin');

    insert into public.files (company_id, project_id, task_id, kind, r2_key, public_url, file_name, mime, size_bytes, uploaded_by)
    values (cid, t.project_id, t.id, 'task_attachment',
            cid || '/projects/' || t.project_id || '/tasks/' || t.id || '/brief-' || t.id || '.pdf',
            'vemra-local://' || cid || '/projects/' || t.project_id || '/tasks/' || t.id || '/brief-' || t.id || '.pdf',
            'Brief del cliente.pdf', 'application/pdf', 248320, owner_id);
  end loop;
end
$$;
