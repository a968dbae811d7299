import { describe, expect, it } from 'vitest';
import { currentTab } from './PlatformLayout';

describe('console tab of a path', () => {
  it.each([
    ['/root-admin/users', 'Todos los usuarios y sus membresías'],
    ['/root-admin/logs', 'Auditoría de eventos y reportes mensuales'],
    ['/root-admin/companies', 'Todos los espacios registrados'],
    ['/root-admin', 'Métricas globales de toda la plataforma'],
    ['/root-admin/otra', 'Métricas globales de toda la plataforma'],
  ])('%s', (path, subtitle) => expect(currentTab(path).subtitle).toBe(subtitle));
});
