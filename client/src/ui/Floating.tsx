import { useState, type ReactNode } from 'react';
import {
  autoUpdate,
  flip,
  FloatingPortal,
  offset,
  shift,
  size,
  useClick,
  useDismiss,
  useFloating,
  useInteractions,
  type Placement,
} from '@floating-ui/react';
import { usePanelFocus } from './panelFocus';

/**
 * A button with a panel that floats next to it; a click outside or Escape closes the panel.
 * `children` receives a function that closes it.
 */
export function FloatingButton({
  button,
  label,
  className,
  panelClassName = 'w-64',
  placement = 'bottom-end',
  children,
}: {
  button: ReactNode;
  label: string;
  className?: string;
  panelClassName?: string;
  placement?: Placement;
  children: (close: () => void) => ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const { refs, elements, floatingStyles, context } = useFloating({
    open,
    onOpenChange: setOpen,
    placement,
    middleware: [
      offset(6),
      flip(),
      shift({ padding: 8 }),
      size({
        padding: 8,
        apply: ({ availableHeight, elements }) => {
          elements.floating.style.maxHeight = `${Math.max(160, availableHeight)}px`;
        },
      }),
    ],
    whileElementsMounted: autoUpdate,
  });
  const { getReferenceProps, getFloatingProps } = useInteractions([useClick(context), useDismiss(context)]);
  usePanelFocus(open ? elements.floating : null, elements.domReference);
  return (
    <>
      <button
        ref={refs.setReference}
        type="button"
        aria-label={label}
        title={label}
        className={className}
        onPointerDown={(e) => e.stopPropagation()}
        {...getReferenceProps({ onClick: (e) => e.stopPropagation() })}
      >
        {button}
      </button>
      {open && (
        <FloatingPortal>
          <div
            ref={refs.setFloating}
            style={floatingStyles}
            className={`z-[800] overflow-y-auto rounded-xl border border-line bg-panel p-1.5 text-ink shadow-xl ${panelClassName}`}
            {...getFloatingProps({
              // The panel is drawn in a portal, but its events still bubble to the button's
              // React ancestors (a board card that opens on click, a draggable card).
              onClick: (e) => e.stopPropagation(),
              onPointerDown: (e) => e.stopPropagation(),
            })}
          >
            {children(() => setOpen(false))}
          </div>
        </FloatingPortal>
      )}
    </>
  );
}
