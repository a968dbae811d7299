// The permission catalogue that roles are made of, grouped for the roles editor. Keys, labels and
// descriptions are stored and shown exactly as written here.

export interface Capability {
  key: string;
  label: string;
  description: string;
}

export interface ScopeOption {
  value: string;
  label: string;
}

export interface ScopeDefinition {
  key: string;
  label: string;
  description: string;
  options: ScopeOption[];
}

export interface PermissionGroup {
  key: string;
  label: string;
  scopes: ScopeDefinition[];
  capabilities: Capability[];
}

const cap = (key: string, label: string, description: string): Capability => ({ key, label, description });

export const permissionCatalogue: PermissionGroup[] = [
  {
    key: 'dashboard',
    label: 'Inicio',
    scopes: [],
    capabilities: [
      cap('dashboard.view', 'Ver el dashboard', 'Acceder a la pantalla de inicio con resumen y accesos.'),
    ],
  },
  {
    key: 'projects',
    label: 'Proyectos',
    scopes: [
      {
        key: 'scope.projects',
        label: 'Alcance de proyectos',
        description: 'Qué proyectos puede ver este rol.',
        options: [
          { value: 'all', label: 'Todos' },
          { value: 'assigned', label: 'Solo asignados' },
        ],
      },
    ],
    capabilities: [
      cap('projects.view', 'Ver proyectos', 'Listar y abrir proyectos (según el alcance).'),
      cap('projects.create', 'Crear proyectos', 'Dar de alta nuevos proyectos.'),
      cap('projects.edit', 'Editar proyectos', 'Cambiar nombre, fechas, descripción y datos del proyecto.'),
      cap('projects.delete', 'Eliminar proyectos', 'Borrar proyectos por completo.'),
      cap('projects.status', 'Cambiar estado', 'Activar, pausar o archivar proyectos.'),
      cap(
        'projects.modules.manage',
        'Gestionar módulos',
        'Activar o desactivar módulos del proyecto (tablero, brief, muro…).',
      ),
      cap('projects.members.manage', 'Gestionar integrantes', 'Asignar o quitar personas de un proyecto.'),
    ],
  },
  {
    key: 'budget',
    label: 'Presupuesto y finanzas',
    scopes: [],
    capabilities: [
      cap(
        'budget.view',
        'Ver montos',
        'Ver presupuestos y montos del cliente en proyectos, clientes y dashboard.',
      ),
      cap(
        'presupuesto.view',
        'Ver presupuestos',
        'Acceder al módulo de Presupuesto (propuestas y estado de cuenta).',
      ),
      cap('presupuesto.create', 'Crear presupuestos', 'Crear nuevas propuestas o presupuestos.'),
      cap('presupuesto.edit', 'Editar presupuestos', 'Modificar montos, conceptos y estado de pago.'),
      cap('presupuesto.delete', 'Eliminar presupuestos', 'Borrar presupuestos.'),
    ],
  },
  {
    key: 'tasks',
    label: 'Tareas',
    scopes: [
      {
        key: 'scope.tasks',
        label: 'Alcance de tareas',
        description: 'Qué tareas puede ver este rol.',
        options: [
          { value: 'all', label: 'Todas' },
          { value: 'assigned', label: 'De sus proyectos' },
          { value: 'own', label: 'Solo asignadas a sí' },
        ],
      },
    ],
    capabilities: [
      cap('tasks.view', 'Ver tareas', 'Ver el tablero y las tarjetas (según el alcance).'),
      cap('tasks.create', 'Crear tareas', 'Añadir tareas a un tablero.'),
      cap('tasks.edit', 'Editar tareas', 'Cambiar título, descripción, fechas y etiquetas.'),
      cap('tasks.delete', 'Eliminar tareas', 'Borrar tareas.'),
      cap('tasks.assign', 'Asignar tareas', 'Asignar responsables a las tareas.'),
      cap('tasks.move', 'Mover tareas', 'Cambiar de columna o reordenar.'),
      cap('tasks.complete', 'Completar tareas', 'Marcar tareas como terminadas.'),
      cap('tasks.comment', 'Comentar', 'Escribir comentarios en las tareas.'),
    ],
  },
  {
    key: 'clients',
    label: 'Clientes',
    scopes: [],
    capabilities: [
      cap('clients.view', 'Ver clientes', 'Listar y abrir fichas de clientes.'),
      cap('clients.create', 'Crear clientes', 'Dar de alta nuevos clientes.'),
      cap('clients.edit', 'Editar clientes', 'Modificar datos de los clientes.'),
      cap('clients.delete', 'Eliminar clientes', 'Borrar clientes.'),
      cap(
        'clients.financials.view',
        'Ver datos financieros',
        'Ver información financiera y sensible del cliente.',
      ),
    ],
  },
  {
    key: 'portal',
    label: 'Portal del cliente',
    scopes: [],
    capabilities: [
      cap(
        'portal.manage',
        'Configurar el portal',
        'Definir qué ve el cliente y gestionar la aprobación de tareas.',
      ),
      cap('portal.view', 'Acceso de cliente', 'Entrar al portal en modo cliente (solo aprobación).'),
    ],
  },
  {
    key: 'reports',
    label: 'Reportes y redes',
    scopes: [],
    capabilities: [
      cap('reports.view', 'Ver reportes', 'Ver estadísticas de redes y desempeño.'),
      cap('reports.edit', 'Editar reportes', 'Registrar publicaciones y métricas.'),
      cap(
        'social.accounts.manage',
        'Gestionar cuentas de redes',
        'Administrar las cuentas sociales de los clientes.',
      ),
    ],
  },
  {
    key: 'wall',
    label: 'Muro',
    scopes: [],
    capabilities: [
      cap('wall.view', 'Ver el muro', 'Abrir el lienzo tipo moodboard del proyecto.'),
      cap('wall.edit', 'Editar el muro', 'Añadir y mover notas, imágenes, enlaces y flechas.'),
    ],
  },
  {
    key: 'brief',
    label: 'Brief',
    scopes: [],
    capabilities: [
      cap('brief.view', 'Ver el brief', 'Leer el documento de alcance del proyecto.'),
      cap('brief.edit', 'Editar el brief', 'Modificar el contenido del brief.'),
      cap(
        'brief.templates.manage',
        'Gestionar plantillas',
        'Crear y editar plantillas de brief reutilizables.',
      ),
    ],
  },
  {
    key: 'files',
    label: 'Archivos',
    scopes: [],
    capabilities: [
      cap('files.upload', 'Subir archivos', 'Cargar imágenes y archivos a proyectos y tareas.'),
      cap('files.delete', 'Enviar a papelera', 'Borrado lógico de archivos (recuperable).'),
      cap('files.restore', 'Restaurar archivos', 'Recuperar archivos de la papelera.'),
      cap('files.purge', 'Borrado permanente', 'Vaciar la papelera y eliminar archivos definitivamente.'),
      cap(
        'files.manage',
        'Administrar archivos',
        'Usar el administrador de archivos y vaciados masivos por tipo/proyecto.',
      ),
    ],
  },
  {
    key: 'members',
    label: 'Equipo',
    scopes: [],
    capabilities: [
      cap('members.view', 'Ver el equipo', 'Ver la lista de miembros y sus perfiles.'),
      cap('members.invite', 'Invitar miembros', 'Agregar nuevas personas al espacio.'),
      cap('members.remove', 'Quitar miembros', 'Remover personas del espacio.'),
      cap('members.role.assign', 'Asignar roles', 'Cambiar el rol de un miembro del equipo.'),
      cap('roles.manage', 'Gestionar roles', 'Crear, editar y eliminar roles personalizados.'),
    ],
  },
  {
    key: 'company',
    label: 'Empresa',
    scopes: [],
    capabilities: [
      cap(
        'company.profile.edit',
        'Editar el perfil',
        'Cambiar nombre, logo, marca y opciones de la empresa.',
      ),
      cap(
        'company.storage.view',
        'Ver almacenamiento',
        'Acceder al panel de almacenamiento y uso de archivos.',
      ),
      cap('company.danger', 'Zona de peligro', 'Eliminar la empresa o purgar todos los datos.'),
    ],
  },
];

export const workspaceRoleLabels: Record<string, string> = {
  owner: 'Propietario',
  admin: 'Administrador',
  member: 'Miembro',
  client: 'Cliente',
};

/** The label of a workspace role key, or the raw text for a key outside the four. */
export function workspaceRoleLabel(role: string | null | undefined): string {
  if (!role) return '';
  return workspaceRoleLabels[role] ?? role;
}

export function isManagerRole(role: string | null | undefined): boolean {
  return role === 'owner' || role === 'admin';
}
