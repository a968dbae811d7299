import { describe, expect, it } from 'vitest';
import {
  chooseItem,
  currentItem,
  groupOf,
  openWithCurrent,
  SETTINGS_GROUPS,
  visibleGroups,
} from './navigation';
import { anchorSection, sectionFromSightings } from './sections';

const all = () => true;
const grants = (...keys: string[]) => (key: string) => keys.includes(key);
const labels = (can: (k: string) => boolean) =>
  visibleGroups(can).map((g) => `${g.title}: ${g.items.map((i) => i.label).join(', ')}`);

describe('settings navigation', () => {
  it('shows each item only with its capability and drops an emptied group', () => {
    expect(labels(grants())).toEqual([
      'Tu cuenta: Perfil, Seguridad, Apariencia',
      'Tu espacio: Datos del espacio',
    ]);
    expect(labels(grants('roles.manage', 'company.storage.view'))[1]).toBe(
      'Tu espacio: Datos del espacio, Almacenamiento, Roles y permisos',
    );
    const onlyGated = [{ id: 'x', title: 'X', items: [{ ...SETTINGS_GROUPS[1].items[3] }] }];
    expect(visibleGroups(grants(), onlyGated)).toEqual([]);
  });

  it.each([
    // address, active section, capabilities, expected current item
    ['/configuracion/cuenta', null, all, 'perfil'],
    ['/configuracion/cuenta', 'seguridad', all, 'seguridad'],
    ['/configuracion/cuenta', 'equipo', all, 'perfil'],
    ['/configuracion/espacio', 'equipo', all, 'equipo'],
    ['/configuracion/espacio', 'equipo', grants(), 'espacio'],
    ['/configuracion/almacenamiento', 'seguridad', all, 'almacenamiento'],
    ['/configuracion/roles/', null, all, 'roles'],
    ['/configuracion/roles', null, grants(), null],
    ['/configuracion/otra', null, all, null],
  ])('%s with section %s: current item %#', (path, section, can, expected) => {
    expect(currentItem(visibleGroups(can), path, section)?.id ?? null).toBe(expected);
  });

  it('scrolls on the item’s own page and navigates elsewhere', () => {
    const [perfil, , apariencia] = SETTINGS_GROUPS[0].items;
    const roles = SETTINGS_GROUPS[1].items[3];
    expect(chooseItem(apariencia, '/configuracion/cuenta')).toEqual({ kind: 'scroll', section: 'apariencia' });
    expect(chooseItem(perfil, '/configuracion/espacio')).toEqual({
      kind: 'navigate',
      to: '/configuracion/cuenta#perfil',
    });
    expect(chooseItem(roles, '/configuracion/roles')).toEqual({ kind: 'navigate', to: '/configuracion/roles' });
  });

  it('reopens only the current item’s group', () => {
    const groups = visibleGroups(all);
    const team = groups[1].items[1];
    expect(groupOf(groups, team)).toBe('espacio');
    expect(openWithCurrent({ cuenta: false, espacio: false }, 'espacio')).toEqual({
      cuenta: false,
      espacio: true,
    });
    const untouched = { cuenta: false };
    expect(openWithCurrent(untouched, 'espacio')).toBe(untouched);
    expect(openWithCurrent(untouched, null)).toBe(untouched);
  });
});

describe('section tracking', () => {
  const seen = (id: string, top: number, ratio = 0.5, isIntersecting = true, visible = 100) => ({
    id,
    top,
    intersectionRatio: ratio,
    isIntersecting,
    visible,
  });

  it.each([
    ['nothing in the band keeps the current section', [seen('perfil', -900, 0, false)], null],
    ['a sliver under a tenth does not count', [seen('seguridad', 300, 0.05)], null],
    ['a tenth counts', [seen('seguridad', 300, 0.1)], 'seguridad'],
    ['of two filling the band alike the upper one wins', [seen('apariencia', 400), seen('seguridad', 100)], 'seguridad'],
    [
      'of two in the band the one filling more of it wins',
      [seen('perfil', -600, 0.2, true, 40), seen('seguridad', 240, 0.3, true, 160)],
      'seguridad',
    ],
    ['a section leaving is ignored', [seen('perfil', -50, 0, false), seen('seguridad', 200)], 'seguridad'],
  ])('%s', (_name, sightings, expected) => {
    expect(sectionFromSightings(sightings)).toBe(expected);
  });

  it.each([
    ['#seguridad', 'seguridad'],
    ['#equipo', null],
    ['', null],
    ['#', null],
  ])('anchor %j names section %s', (hash, expected) => {
    expect(anchorSection(hash, ['perfil', 'seguridad', 'apariencia'])).toBe(expected);
  });
});
