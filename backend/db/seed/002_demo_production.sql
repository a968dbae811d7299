-- The demo workspace's production: clients, six projects of different types and statuses with
-- phases and briefs, cards on their boards (labels, subtasks, assignees among the three demo
-- accounts, due days around the seeding day: overdue, today, tomorrow, next week), brief
-- templates and two custom boards. Runs once, on the first start of a demo backend; days are
-- counted from that day.
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  admin_id uuid := (select id from auth.users where email = 'admin@vemra.test');
  member_id uuid := (select id from auth.users where email = 'miembro@vemra.test');
  cid uuid := (select id from public.companies where name = 'Estudio Demo' and created_by = owner_id);
  people uuid[];
  c_cafe uuid; c_ruta uuid; c_nube uuid; c_arte uuid;
  p record;
  pid uuid;
  bid uuid;
  cols uuid[];
  tid uuid;
  t record;
  n integer := 0;
  b_ideas uuid;
  b_social uuid;
begin
  if cid is null then
    raise exception 'the demo workspace must exist before its production is seeded';
  end if;
  people := array[owner_id, admin_id, member_id];

  insert into public.clients (company_id, name, contact_email, contact_phone, notes, renewal_date, retainer, retainer_frequency, created_by)
  values (cid, 'Café Aurora', 'hola@cafeaurora.test', '+34 600 111 222', 'Cadena de cafeterías de especialidad.', current_date + 40, true, 'mensual', owner_id)
  returning id into c_cafe;
  insert into public.clients (company_id, name, contact_email, notes, created_by)
  values (cid, 'Ruta Norte Viajes', 'marketing@rutanorte.test', 'Agencia de viajes; campañas por temporada.', owner_id)
  returning id into c_ruta;
  insert into public.clients (company_id, name, contact_email, renewal_date, retainer, retainer_frequency, created_by)
  values (cid, 'Nube Fintech', 'producto@nube.test', current_date + 120, true, 'trimestral', owner_id)
  returning id into c_nube;
  insert into public.clients (company_id, name, contact_email, notes, created_by)
  values (cid, 'Galería Arte Vivo', 'info@artevivo.test', 'Exposiciones mensuales.', owner_id)
  returning id into c_arte;

  insert into public.task_labels (company_id, name, color, priority, position) values
    (cid, 'Urgente', '#dc2626', 'urgente', 1), (cid, 'Diseño', '#7c3aed', 'ninguna', 2),
    (cid, 'Copy', '#0891b2', 'ninguna', 3), (cid, 'Cliente', '#d97706', 'media', 4),
    (cid, 'Desarrollo', '#2563eb', 'alta', 5);

  insert into public.brief_templates (company_id, name, content) values
    (cid, 'Brief de marca', jsonb_build_object('body',
      '<h2>¿Quién es la marca?</h2><p>Historia, valores y tono.</p><h2>Público</h2><p>A quién le hablamos.</p><h2>Entregables</h2><ul><li>Logotipo</li><li>Paleta y tipografías</li></ul>')),
    (cid, 'Brief de campaña', jsonb_build_object('body',
      '<h2>Objetivo</h2><p>Qué queremos lograr y cómo lo medimos.</p><h2>Mensaje clave</h2><p></p><h2>Canales y fechas</h2><p></p>'));

  -- name, type, status, client, budget, start offset, due offset, description, brief, phases (key:title:colour:status)
  for p in select * from (values
    ('Rebranding Café Aurora', 'branding', 'en_progreso', c_cafe, 12000, -30, 21,
     '<p>Nueva identidad para las doce cafeterías: logotipo, empaques y señalética.</p>',
     '<h2>Objetivo</h2><p>Modernizar la marca sin perder la calidez del barrio.</p><h2>Entregables</h2><ul><li>Logotipo y variantes</li><li>Manual de marca</li><li>Empaques para llevar</li></ul>',
     array['briefing:Briefing:#4f46e5:completada', 'investigacion:Investigación:#7c3aed:completada',
           'concepto:Concepto:#d97706:en_progreso', 'diseno:Diseño:#2563eb:pendiente',
           'revision_cliente:Revisión con cliente:#0891b2:pendiente', 'entrega:Entrega:#16a34a:pendiente']),
    ('Web de reservas Ruta Norte', 'web', 'activo', c_ruta, 18500, -10, 45,
     '<p>Sitio con buscador de viajes y reservas en línea.</p>',
     '<h2>Alcance</h2><p>Catálogo, buscador, ficha de viaje y pago.</p><h2>Preguntas</h2><ul><li>¿Pasarela de pago actual?</li><li>¿Idiomas?</li></ul>',
     array['briefing:Briefing:#4f46e5:completada', 'estrategia:Estrategia:#0d9488:en_progreso',
           'diseno:Diseño:#7c3aed:pendiente', 'desarrollo:Desarrollo:#0891b2:pendiente',
           'pruebas:Pruebas:#16a34a:pendiente', 'lanzamiento:Lanzamiento:#2563eb:pendiente']),
    ('Campaña verano Ruta Norte', 'marketing', 'en_progreso', c_ruta, 7800, -20, 7,
     '<p>Campaña de temporada alta en redes y correo.</p>',
     '<h2>Mensaje clave</h2><p>“Tu verano empieza en el norte”.</p><h2>Canales</h2><p>Instagram, TikTok y boletín.</p>',
     array['briefing:Briefing:#4f46e5:completada', 'estrategia:Estrategia:#0d9488:completada',
           'contenido:Contenido:#d97706:en_progreso', 'produccion:Producción:#7c3aed:pendiente',
           'lanzamiento:Lanzamiento:#2563eb:pendiente']),
    ('Video lanzamiento Nube', 'video', 'pausado', c_nube, 9600, -45, 30,
     '<p>Pieza de 60 segundos para el lanzamiento de la app.</p>',
     '<h2>Idea</h2><p>Un día en la vida de una usuaria.</p>',
     array['briefing:Briefing:#4f46e5:completada', 'produccion:Producción:#ea580c:en_progreso',
           'video:Video:#e11d48:pendiente', 'revision_cliente:Revisión con cliente:#0891b2:pendiente']),
    ('Redes Galería Arte Vivo', 'social_media', 'activo', c_arte, 3200, -60, 60,
     '<p>Gestión mensual de Instagram y Facebook.</p>',
     '<h2>Tono</h2><p>Cercano, curioso, visual.</p>',
     array['briefing:Briefing:#4f46e5:completada', 'estrategia:Estrategia:#0d9488:completada',
           'contenido:Contenido:#d97706:completada', 'publicacion:Publicación:#2563eb:en_progreso']),
    ('Informe anual interno', 'otro', 'completado', null::uuid, 0, -90, -5,
     '<p>Memoria anual del estudio.</p>',
     '<p>Resumen de proyectos, clientes y cifras del año.</p>',
     array['kickoff:Kickoff:#2563eb:completada', 'produccion:Producción:#7c3aed:completada',
           'entrega:Entrega:#16a34a:completada'])
  ) as v(name, type, status, client_id, budget, start_off, due_off, description, brief, phases)
  loop
    n := n + 1;
    insert into public.projects (company_id, name, description, client_id, status, type,
                                 start_date, due_date, brief, created_by, created_at)
    values (cid, p.name, p.description, p.client_id, p.status, p.type,
            current_date + p.start_off, current_date + p.due_off, jsonb_build_object('body', p.brief),
            owner_id, now() - make_interval(days => 100 - n * 10))
    returning id into pid;
    -- The budget row is made with the project; its figure is set apart.
    update public.project_budgets set budget = p.budget where project_id = pid;
    insert into public.project_phases (company_id, project_id, icon, title, color, status, position)
    select cid, pid, split_part(ph, ':', 1), split_part(ph, ':', 2), split_part(ph, ':', 3),
           split_part(ph, ':', 4), k - 1
    from unnest(p.phases) with ordinality as u(ph, k);

    select id into bid from public.boards where project_id = pid and is_project_board;
    select array_agg(id order by position) into cols from public.board_columns where board_id = bid;

    -- title, column (1-4), due offset (null: none), labels, assignee (1-3), done, subtasks (done count / titles)
    for t in select * from (values
      ('Reunión de arranque', 4, -12, array['Cliente'], 1, true, 0, array['Agenda', 'Acta']),
      ('Investigación de referentes', 4, -6, array['Diseño'], 2, true, 2, array['Competencia', 'Moodboard']),
      ('Propuesta de concepto', 3, -1, array['Diseño', 'Urgente'], 2, false, 1, array['Bocetos', 'Presentación', 'Ensayo']),
      ('Textos principales', 2, 0, array['Copy'], 3, false, 0, array['Titulares', 'Llamados a la acción']),
      ('Revisión con el cliente', 1, 1, array['Cliente'], 1, false, 0, array[]::text[]),
      ('Ajustes tras revisión', 1, 7, array['Diseño'], 3, false, 0, array['Lista de cambios']),
      ('Preparar entregables', 1, 14, array[]::text[], 2, false, 0, array[]::text[])
    ) as v(title, col, due_off, labels, who, done, subs_done, subs)
    where p.status <> 'completado' or v.col = 4
    loop
      insert into public.tasks (company_id, board_id, column_id, project_id, client_id, title, labels,
                                assignee_id, due_date, completed, position, created_by)
      values (cid, bid, cols[t.col], pid, p.client_id, t.title,
              t.labels, people[t.who],
              to_char(current_date + t.due_off, 'YYYY-MM-DD'), t.done, t.col * 100 + n, owner_id)
      returning id into tid;
      insert into public.task_assignees (company_id, task_id, user_id) values (cid, tid, people[t.who]);
      insert into public.subtasks (company_id, task_id, title, completed, position)
      select cid, tid, s, k <= t.subs_done, k from unnest(t.subs) with ordinality as u(s, k);
    end loop;
  end loop;

  -- Custom boards: one linked to a project, one of its own.
  insert into public.boards (company_id, kind, name, description, icon, color, owner_id, project_id)
  values (cid, 'custom', 'Ideas de contenido', 'Banco de ideas para las redes de los clientes', 'lightbulb', '#d97706', admin_id,
          (select id from public.projects where company_id = cid and name = 'Redes Galería Arte Vivo'))
  returning id into b_ideas;
  perform private.add_basic_columns(b_ideas, cid, false);
  insert into public.boards (company_id, kind, name, description, icon, color, owner_id)
  values (cid, 'custom', 'Operaciones del estudio', 'Facturación, compras y equipo', 'briefcase', '#0d9488', owner_id)
  returning id into b_social;
  perform private.add_basic_columns(b_social, cid, false);

  insert into public.tasks (company_id, board_id, column_id, title, labels, assignee_id, due_date, position, created_by)
  select cid, b_ideas, (select id from public.board_columns where board_id = b_ideas order by position offset c.col - 1 limit 1),
         c.title, c.labels, people[c.who], to_char(current_date + c.due_off, 'YYYY-MM-DD'), c.k, admin_id
  from (values (1, 'Serie “detrás de la obra”', array['Copy'], 3, 3, 1),
               (1, 'Reels de la inauguración', array['Diseño'], 2, 0, 2),
               (2, 'Calendario de noviembre', array['Urgente'], 2, -2, 3),
               (3, 'Encuesta a seguidores', array[]::text[], 1, 10, 4)) as c(col, title, labels, who, due_off, k);
  insert into public.tasks (company_id, board_id, column_id, title, labels, assignee_id, due_date, position, created_by)
  select cid, b_social, (select id from public.board_columns where board_id = b_social order by position offset c.col - 1 limit 1),
         c.title, c.labels, people[c.who], to_char(current_date + c.due_off, 'YYYY-MM-DD'), c.k, owner_id
  from (values (1, 'Facturas del mes', array['Urgente'], 1, 0, 1),
               (1, 'Renovar licencias de software', array[]::text[], 2, 5, 2),
               (2, 'Entrevistas de diseño junior', array[]::text[], 1, 1, 3)) as c(col, title, labels, who, due_off, k);
  insert into public.task_assignees (company_id, task_id, user_id)
  select company_id, id, assignee_id from public.tasks
  where board_id in (b_ideas, b_social) and assignee_id is not null;

  -- Every member's inbox gets a couple of personal cards.
  insert into public.tasks (company_id, board_id, column_id, title, assignee_id, due_date, position, created_by)
  select cid, b.id, (select id from public.board_columns where board_id = b.id order by position limit 1),
         x.title, b.owner_id, to_char(current_date + x.due_off, 'YYYY-MM-DD'), x.k, b.owner_id
  from public.boards b,
       (values ('Responder correos pendientes', 0, 1), ('Preparar la semana', 3, 2)) as x(title, due_off, k)
  where b.company_id = cid and b.kind = 'inbox';
end
$$;
