-- The permission catalogue roles are made of: capabilities (granted when a role's permission map
-- holds exactly true for the key) and visibility scopes (absent means "all"). Keys, groups,
-- labels and descriptions are stored exactly as the roles editor shows them; the backend uses
-- the capability keys to build the owner's map and to tell capabilities from scopes.

create table public.permission_catalogue (
  key text primary key,
  kind text not null check (kind in ('capability', 'scope')),
  group_key text not null,
  group_label text not null,
  label text not null,
  description text not null,
  -- Scopes only: the offered values in order, each {"value", "label"}.
  options jsonb check ((kind = 'scope') = (options is not null)),
  position integer not null unique
);

insert into public.permission_catalogue (position, kind, group_key, group_label, key, label, description, options) values
  ( 1, 'capability', 'dashboard', 'Inicio', 'dashboard.view', 'Ver el dashboard', 'Acceder a la pantalla de inicio con resumen y accesos.', null),
  ( 2, 'scope', 'projects', 'Proyectos', 'scope.projects', 'Alcance de proyectos', 'Qué proyectos puede ver este rol.',
       '[{"value": "all", "label": "Todos"}, {"value": "assigned", "label": "Solo asignados"}]'),
  ( 3, 'capability', 'projects', 'Proyectos', 'projects.view', 'Ver proyectos', 'Listar y abrir proyectos (según el alcance).', null),
  ( 4, 'capability', 'projects', 'Proyectos', 'projects.create', 'Crear proyectos', 'Dar de alta nuevos proyectos.', null),
  ( 5, 'capability', 'projects', 'Proyectos', 'projects.edit', 'Editar proyectos', 'Cambiar nombre, fechas, descripción y datos del proyecto.', null),
  ( 6, 'capability', 'projects', 'Proyectos', 'projects.delete', 'Eliminar proyectos', 'Borrar proyectos por completo.', null),
  ( 7, 'capability', 'projects', 'Proyectos', 'projects.status', 'Cambiar estado', 'Activar, pausar o archivar proyectos.', null),
  ( 8, 'capability', 'projects', 'Proyectos', 'projects.modules.manage', 'Gestionar módulos', 'Activar o desactivar módulos del proyecto (tablero, brief, muro…).', null),
  ( 9, 'capability', 'projects', 'Proyectos', 'projects.members.manage', 'Gestionar integrantes', 'Asignar o quitar personas de un proyecto.', null),
  (10, 'capability', 'budget', 'Presupuesto y finanzas', 'budget.view', 'Ver montos', 'Ver presupuestos y montos del cliente en proyectos, clientes y dashboard.', null),
  (11, 'capability', 'budget', 'Presupuesto y finanzas', 'presupuesto.view', 'Ver presupuestos', 'Acceder al módulo de Presupuesto (propuestas y estado de cuenta).', null),
  (12, 'capability', 'budget', 'Presupuesto y finanzas', 'presupuesto.create', 'Crear presupuestos', 'Crear nuevas propuestas o presupuestos.', null),
  (13, 'capability', 'budget', 'Presupuesto y finanzas', 'presupuesto.edit', 'Editar presupuestos', 'Modificar montos, conceptos y estado de pago.', null),
  (14, 'capability', 'budget', 'Presupuesto y finanzas', 'presupuesto.delete', 'Eliminar presupuestos', 'Borrar presupuestos.', null),
  (15, 'scope', 'tasks', 'Tareas', 'scope.tasks', 'Alcance de tareas', 'Qué tareas puede ver este rol.',
       '[{"value": "all", "label": "Todas"}, {"value": "assigned", "label": "De sus proyectos"}, {"value": "own", "label": "Solo asignadas a sí"}]'),
  (16, 'capability', 'tasks', 'Tareas', 'tasks.view', 'Ver tareas', 'Ver el tablero y las tarjetas (según el alcance).', null),
  (17, 'capability', 'tasks', 'Tareas', 'tasks.create', 'Crear tareas', 'Añadir tareas a un tablero.', null),
  (18, 'capability', 'tasks', 'Tareas', 'tasks.edit', 'Editar tareas', 'Cambiar título, descripción, fechas y etiquetas.', null),
  (19, 'capability', 'tasks', 'Tareas', 'tasks.delete', 'Eliminar tareas', 'Borrar tareas.', null),
  (20, 'capability', 'tasks', 'Tareas', 'tasks.assign', 'Asignar tareas', 'Asignar responsables a las tareas.', null),
  (21, 'capability', 'tasks', 'Tareas', 'tasks.move', 'Mover tareas', 'Cambiar de columna o reordenar.', null),
  (22, 'capability', 'tasks', 'Tareas', 'tasks.complete', 'Completar tareas', 'Marcar tareas como terminadas.', null),
  (23, 'capability', 'tasks', 'Tareas', 'tasks.comment', 'Comentar', 'Escribir comentarios en las tareas.', null),
  (24, 'capability', 'clients', 'Clientes', 'clients.view', 'Ver clientes', 'Listar y abrir fichas de clientes.', null),
  (25, 'capability', 'clients', 'Clientes', 'clients.create', 'Crear clientes', 'Dar de alta nuevos clientes.', null),
  (26, 'capability', 'clients', 'Clientes', 'clients.edit', 'Editar clientes', 'Modificar datos de los clientes.', null),
  (27, 'capability', 'clients', 'Clientes', 'clients.delete', 'Eliminar clientes', 'Borrar clientes.', null),
  (28, 'capability', 'clients', 'Clientes', 'clients.financials.view', 'Ver datos financieros', 'Ver información financiera y sensible del cliente.', null),
  (29, 'capability', 'portal', 'Portal del cliente', 'portal.manage', 'Configurar el portal', 'Definir qué ve el cliente y gestionar la aprobación de tareas.', null),
  (30, 'capability', 'portal', 'Portal del cliente', 'portal.view', 'Acceso de cliente', 'Entrar al portal en modo cliente (solo aprobación).', null),
  (31, 'capability', 'reports', 'Reportes y redes', 'reports.view', 'Ver reportes', 'Ver estadísticas de redes y desempeño.', null),
  (32, 'capability', 'reports', 'Reportes y redes', 'reports.edit', 'Editar reportes', 'Registrar publicaciones y métricas.', null),
  (33, 'capability', 'reports', 'Reportes y redes', 'social.accounts.manage', 'Gestionar cuentas de redes', 'Administrar las cuentas sociales de los clientes.', null),
  (34, 'capability', 'wall', 'Muro', 'wall.view', 'Ver el muro', 'Abrir el lienzo tipo moodboard del proyecto.', null),
  (35, 'capability', 'wall', 'Muro', 'wall.edit', 'Editar el muro', 'Añadir y mover notas, imágenes, enlaces y flechas.', null),
  (36, 'capability', 'brief', 'Brief', 'brief.view', 'Ver el brief', 'Leer el documento de alcance del proyecto.', null),
  (37, 'capability', 'brief', 'Brief', 'brief.edit', 'Editar el brief', 'Modificar el contenido del brief.', null),
  (38, 'capability', 'brief', 'Brief', 'brief.templates.manage', 'Gestionar plantillas', 'Crear y editar plantillas de brief reutilizables.', null),
  (39, 'capability', 'files', 'Archivos', 'files.upload', 'Subir archivos', 'Cargar imágenes y archivos a proyectos y tareas.', null),
  (40, 'capability', 'files', 'Archivos', 'files.delete', 'Enviar a papelera', 'Borrado lógico de archivos (recuperable).', null),
  (41, 'capability', 'files', 'Archivos', 'files.restore', 'Restaurar archivos', 'Recuperar archivos de la papelera.', null),
  (42, 'capability', 'files', 'Archivos', 'files.purge', 'Borrado permanente', 'Vaciar la papelera y eliminar archivos definitivamente.', null),
  (43, 'capability', 'files', 'Archivos', 'files.manage', 'Administrar archivos', 'Usar el administrador de archivos y vaciados masivos por tipo/proyecto.', null),
  (44, 'capability', 'members', 'Equipo', 'members.view', 'Ver el equipo', 'Ver la lista de miembros y sus perfiles.', null),
  (45, 'capability', 'members', 'Equipo', 'members.invite', 'Invitar miembros', 'Agregar nuevas personas al espacio.', null),
  (46, 'capability', 'members', 'Equipo', 'members.remove', 'Quitar miembros', 'Remover personas del espacio.', null),
  (47, 'capability', 'members', 'Equipo', 'members.role.assign', 'Asignar roles', 'Cambiar el rol de un miembro del equipo.', null),
  (48, 'capability', 'members', 'Equipo', 'roles.manage', 'Gestionar roles', 'Crear, editar y eliminar roles personalizados.', null),
  (49, 'capability', 'company', 'Empresa', 'company.profile.edit', 'Editar el perfil', 'Cambiar nombre, logo, marca y opciones de la empresa.', null),
  (50, 'capability', 'company', 'Empresa', 'company.storage.view', 'Ver almacenamiento', 'Acceder al panel de almacenamiento y uso de archivos.', null),
  (51, 'capability', 'company', 'Empresa', 'company.danger', 'Zona de peligro', 'Eliminar la empresa o purgar todos los datos.', null);

-- The catalogue is reference data: every signed-in user reads it, nobody edits it over the API.
alter table public.permission_catalogue enable row level security;
create policy permission_catalogue_read on public.permission_catalogue
  for select to authenticated using (true);
revoke all on public.permission_catalogue from anon, authenticated;
grant select on public.permission_catalogue to authenticated;
grant all on public.permission_catalogue to service_role;
