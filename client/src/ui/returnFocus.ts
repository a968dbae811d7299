import { useRef, useState } from 'react';

const focused = () => (document.activeElement instanceof HTMLElement ? document.activeElement : null);

/**
 * Gives the focus back to what had it when a dialog opened. Radix returns it only to its own
 * trigger, and our dialogs are opened from ordinary buttons, so without this the focus falls to
 * the page's body on closing. The element is taken while rendering the opening, before a field
 * inside the dialog focuses itself. A dialog closed by a press outside leaves the focus where
 * that press put it.
 */
export function useReturnFocus(open: boolean): {
  onCloseAutoFocus: (event: Event) => void;
  onPointerDownOutside: () => void;
} {
  const [openedFrom, setOpenedFrom] = useState(() => ({ open, element: open ? focused() : null, round: 0 }));
  if (openedFrom.open !== open) {
    setOpenedFrom(open ? { open, element: focused(), round: openedFrom.round + 1 } : { ...openedFrom, open });
  }
  // The opening during which a press outside closed the dialog.
  const pressedOutsideIn = useRef(-1);
  return {
    onCloseAutoFocus(event) {
      event.preventDefault();
      const opener = openedFrom.element;
      if (pressedOutsideIn.current !== openedFrom.round && opener?.isConnected) opener.focus();
    },
    onPointerDownOutside() {
      pressedOutsideIn.current = openedFrom.round;
    },
  };
}
