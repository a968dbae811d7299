import { useState } from 'react';

const focused = () => (document.activeElement instanceof HTMLElement ? document.activeElement : null);

/**
 * Gives the focus back to what had it when a dialog opened. Radix returns it only to its own
 * trigger, and our dialogs are opened from ordinary buttons, so without this the focus falls to
 * the page's body on closing. The element is taken while rendering the opening, before a field
 * inside the dialog focuses itself. Only a focus that was lost is given back: one that a press
 * elsewhere or the next dialog took stays where it is.
 */
export function useReturnFocus(open: boolean): { onCloseAutoFocus: (event: Event) => void } {
  const [openedFrom, setOpenedFrom] = useState(() => ({ open, element: open ? focused() : null }));
  if (openedFrom.open !== open) setOpenedFrom(open ? { open, element: focused() } : { ...openedFrom, open });
  return {
    onCloseAutoFocus(event) {
      event.preventDefault();
      const now = document.activeElement;
      const lost = !now || now === document.body || !now.isConnected;
      const opener = openedFrom.element;
      if (lost && opener?.isConnected) opener.focus();
    },
  };
}
