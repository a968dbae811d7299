import { describe, expect, it } from 'vitest';
import { DRAG_INSTRUCTIONS, dragMessage, type DragMoment } from './dragAnnouncements';

describe('drag announcements', () => {
  const place = { column: 'En curso', position: 2, count: 5 };
  it.each<[DragMoment, string]>([
    ['start', 'Tarjeta «Maqueta» levantada en la columna «En curso», posición 2 de 5.'],
    ['over', '«Maqueta»: columna «En curso», posición 2 de 5.'],
    ['drop', 'Tarjeta «Maqueta» soltada en la columna «En curso», posición 2 de 5.'],
    ['cancel', 'Movimiento cancelado: «Maqueta» sigue en la columna «En curso», posición 2 de 5.'],
  ])('%s', (moment, expected) => {
    expect(dragMessage(moment, 'Maqueta', place)).toBe(expected);
  });

  it('tells the keys, in Spanish', () => {
    expect(DRAG_INSTRUCTIONS).toMatch(/Espacio.*flechas.*Escape/);
  });
});
