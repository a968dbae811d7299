import { useLayoutEffect, type ReactNode } from 'react';
import {
  FloatingPortal,
  autoUpdate,
  flip,
  offset,
  shift,
  useFloating,
  type Placement,
} from '@floating-ui/react';

/**
 * A small panel drawn at a place in the text (the cursor, a selection), in a portal so no
 * scrolling parent clips it. Pressing inside it keeps the focus in the text. It is marked as a
 * dialog so that a surrounding dialog leaves Escape and outside presses to it.
 */
export function FloatingAt({
  rect,
  label,
  placement = 'bottom-start',
  children,
}: {
  rect: () => DOMRect | null;
  label: string;
  placement?: Placement;
  children: ReactNode;
}) {
  const { refs, floatingStyles } = useFloating({
    placement,
    strategy: 'fixed',
    middleware: [offset(6), flip({ padding: 8 }), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  useLayoutEffect(() => {
    refs.setPositionReference({ getBoundingClientRect: () => rect() ?? new DOMRect() });
  }, [rect, refs]);
  return (
    <FloatingPortal>
      <div
        ref={refs.setFloating}
        style={floatingStyles}
        role="dialog"
        aria-label={label}
        className="z-[70]"
        onMouseDown={(e) => e.preventDefault()}
      >
        {children}
      </div>
    </FloatingPortal>
  );
}
