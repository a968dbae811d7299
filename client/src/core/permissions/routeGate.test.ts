import { describe, expect, it } from 'vitest';
import { routeCapability } from './routeGate';

describe('routeCapability', () => {
  it.each([
    ['/proyectos', 'projects.view'],
    ['/proyectos/', 'projects.view'],
    ['/proyectos/123', 'projects.view'],
    ['/tareas', 'tasks.view'],
    ['/clientes/9', 'clients.view'],
    ['/presupuesto', 'presupuesto.view'],
    ['/reportes', 'reports.view'],
    ['/configuracion/almacenamiento', 'company.storage.view'],
    ['/configuracion/roles', null], // read-only for roles without roles.manage
    ['/', null],
    ['/proyectosx', null], // a prefix of the name is not the page
    ['/notas', null],
  ])('%s needs %s', (path, capability) => {
    expect(routeCapability(path)).toBe(capability);
  });
});
