-- The demo workspace's vault: sign-in data of the social-media client's accounts, two of them
-- with a stored password, written through the vault procedure as the demo owner so that they are
-- encrypted with this install's key. Runs once, on the first start of a demo backend.
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  cid uuid := (select id from public.companies where name = 'Estudio Demo' and created_by = owner_id);
  c_arte uuid := (select id from public.clients where company_id = cid and name = 'Galería Arte Vivo');
begin
  if cid is null or c_arte is null then
    raise exception 'the demo workspace and its clients must exist before its vault is seeded';
  end if;

  -- The procedure judges its caller: act as the demo owner for the calls.
  perform set_config('request.jwt.claims', json_build_object('sub', owner_id, 'role', 'authenticated')::text, true);
  perform public.social_account_upsert(null, cid, c_arte, 'instagram', '@arte.vivo', 'instagram.com/arte.vivo',
                                       'redes@artevivo.test', 'demo-galeria-2024', 'Doble factor en el móvil de la galería.');
  perform public.social_account_upsert(null, cid, c_arte, 'facebook', 'Galería Arte Vivo', 'https://facebook.com/artevivo',
                                       'redes@artevivo.test', null, null);
  perform public.social_account_upsert(null, cid, c_arte, 'tiktok', '@artevivo', 'https://tiktok.com/@artevivo',
                                       'redes@artevivo.test', 'olas-y-lienzos', E'Códigos de recuperación:\n1234-5678');
  perform set_config('request.jwt.claims', '', true);
end
$$;
