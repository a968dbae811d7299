// What screen readers hear while a card is dragged: the card, and the column and position it
// would land at. Pure, so the wording is checked by a table rather than a browser.

/** A place on the board: column name, 1-based position and the cards the column would hold. */
export interface Place {
  column: string;
  position: number;
  count: number;
}

export type DragMoment = 'start' | 'over' | 'drop' | 'cancel';

export const DRAG_INSTRUCTIONS =
  'Para mover una tarjeta, pulsa Espacio o Intro. Con las flechas la llevas a otra posición o columna; ' +
  'Espacio o Intro la sueltan y Escape cancela.';

const where = (p: Place) => `columna «${p.column}», posición ${p.position} de ${p.count}`;

export function dragMessage(moment: DragMoment, title: string, place: Place): string {
  switch (moment) {
    case 'start':
      return `Tarjeta «${title}» levantada en la ${where(place)}.`;
    case 'over':
      return `«${title}»: ${where(place)}.`;
    case 'drop':
      return `Tarjeta «${title}» soltada en la ${where(place)}.`;
    case 'cancel':
      return `Movimiento cancelado: «${title}» sigue en la ${where(place)}.`;
  }
}
