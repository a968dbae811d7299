-- The demo workspace's stored files: pictures, PDFs, documents, design files and others of every
-- size class in two projects, a logo and a client's file without project, a file whose project
-- was deleted elsewhere, and two files in the trash. scripts/backend writes their objects into
-- the store (same sizes) and points their addresses at the running backend.
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  cid uuid := (select id from public.companies where name = 'Estudio Demo' and created_by = owner_id);
  p_cafe uuid := (select id from public.projects where company_id = cid and name = 'Rebranding Café Aurora');
  p_web uuid := (select id from public.projects where company_id = cid and name = 'Web de reservas Ruta Norte');
  c_cafe uuid := (select id from public.clients where company_id = cid and name = 'Café Aurora');
  gone uuid := gen_random_uuid();
begin
  if p_cafe is null or p_web is null then
    raise exception 'the demo projects must exist before their files are seeded';
  end if;
  insert into public.files (company_id, project_id, client_id, kind, r2_key, public_url, file_name, mime,
                            size_bytes, created_at, deleted_at, uploaded_by)
  select cid, f.project_id, f.client_id, f.kind, k.key,
         'http://127.0.0.1:54321/storage/v1/public/' || k.key,
         f.name, f.mime, f.size, now() - make_interval(days => f.age), f.trashed, null
  from (values
    (p_cafe, null::uuid, 'brief', 'projects/' || p_cafe || '/brief', 'moodboard-aurora.png', 'image/png', 10485760, 20, null::timestamptz),
    (p_cafe, null, 'brief', 'projects/' || p_cafe || '/brief', 'logo-boceto.png', 'image/png', 48213, 18, null),
    (p_cafe, null, 'file', 'projects/' || p_cafe || '/files', 'Manual de marca.pdf', 'application/pdf', 2621440, 15, null),
    (p_cafe, null, 'file', 'projects/' || p_cafe || '/files', 'Paleta final.ai', 'application/postscript', 3407872, 12, null),
    (p_cafe, null, 'file', 'projects/' || p_cafe || '/files', 'tipografias.zip', 'application/zip', 524288, 10, null),
    (p_web, null, 'task_attachment', 'projects/' || p_web || '/files', 'Mapa del sitio.docx',
     'application/vnd.openxmlformats-officedocument.wordprocessingml.document', 88064, 8, null),
    (p_web, null, 'task_attachment', 'projects/' || p_web || '/files', 'inventario.csv', 'text/csv', 4096, 6, null),
    (p_web, null, 'brief', 'projects/' || p_web || '/brief', 'portada-web.png', 'image/png', 1572864, 5, null),
    (null, null, 'logo', 'system', 'logo-estudio.png', 'image/png', 20480, 30, null),
    (null, c_cafe, 'publication', 'publications', 'post-aurora.png', 'image/png', 153600, 4, null),
    (gone, null, 'file', 'projects/' || gone || '/files', 'presupuesto-antiguo.pdf', 'application/pdf', 307200, 40, null),
    (p_cafe, null, 'brief', 'projects/' || p_cafe || '/brief', 'boceto-descartado.png', 'image/png', 262144, 9, now() - interval '2 days'),
    (p_web, null, 'file', 'projects/' || p_web || '/files', 'Contrato viejo.pdf', 'application/pdf', 1310720, 25, now() - interval '1 day')
  ) as f(project_id, client_id, kind, folder, name, mime, size, age, trashed)
  cross join lateral (
    select cid || '/' || f.folder || '/' || gen_random_uuid() || '.' ||
           lower(regexp_replace(f.name, '^.*\.', '')) as key
  ) k;
end
$$;
