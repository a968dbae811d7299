-- The demo workspace's walls: the summer campaign has its wall turned on, with a title, notes of
-- several colours, a colour swatch, a column holding two cards, a link and arrows between them.
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  cid uuid := (select id from public.companies where name = 'Estudio Demo' and created_by = owner_id);
  pid uuid;
  wid uuid;
  t_title uuid; n_idea uuid; n_tono uuid; col uuid; sw uuid; lnk uuid;
begin
  select id into pid from public.projects where company_id = cid and name = 'Campaña verano Ruta Norte';
  if pid is null then
    raise exception 'the demo projects must exist before their walls are seeded';
  end if;
  update public.projects set modules_enabled = coalesce(modules_enabled, '{}') || '{"muro": true}' where id = pid;
  insert into public.walls (company_id, project_id) values (cid, pid) returning id into wid;

  insert into public.wall_items (company_id, wall_id, type, x, y, w, h, z, content) values
    (cid, wid, 'titulo', 900, 520, 420, 72, 1, '{"html": "<h1>Verano en el norte</h1>", "bgMode": "transparent", "bg": "#0033f0"}')
    returning id into t_title;
  insert into public.wall_items (company_id, wall_id, type, x, y, w, h, z, content) values
    (cid, wid, 'nota', 900, 640, 240, 200, 2, '{"html": "<p><strong>Idea central:</strong> rutas cortas de fin de semana.</p>", "bg": "#fff7d6"}')
    returning id into n_idea;
  insert into public.wall_items (company_id, wall_id, type, x, y, w, h, z, content) values
    (cid, wid, 'nota', 1180, 640, 240, 200, 3, '{"html": "<p>Tono: cercano, luminoso, sin tecnicismos.</p>", "bg": "#1d4ed8", "vAlign": "middle"}')
    returning id into n_tono;
  insert into public.wall_items (company_id, wall_id, type, x, y, w, h, z, content) values
    (cid, wid, 'color', 1460, 640, 100, 140, 4, '{"hex": "#f59e0b"}') returning id into sw;
  insert into public.wall_items (company_id, wall_id, type, x, y, w, h, z, content) values
    (cid, wid, 'columna', 1620, 520, 280, 180, 5, '{"title": "Piezas"}') returning id into col;
  insert into public.wall_items (company_id, wall_id, parent_id, type, x, y, w, h, z, position, content) values
    (cid, wid, col, 'nota', 1620, 900, 240, 90, 6, 1, '{"html": "<p>Reel de 15 s</p>"}'),
    (cid, wid, col, 'nota', 1620, 1000, 240, 90, 7, 2, '{"html": "<p>Carrusel de destinos</p>"}');
  insert into public.wall_items (company_id, wall_id, type, x, y, w, h, z, content) values
    (cid, wid, 'enlace', 900, 900, 340, 110, 8, '{"url": "https://example.com/referencias-verano"}') returning id into lnk;

  insert into public.wall_edges (company_id, wall_id, source_item, target_item, style) values
    (cid, wid, n_idea, n_tono, '{}'),
    (cid, wid, n_tono, col, '{"curve": {"x": 0, "y": -60}}'),
    (cid, wid, n_idea, lnk, '{}');
end
$$;
