import { useEffect } from 'react';

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select, textarea, [tabindex]:not([tabindex="-1"])';

/**
 * Keyboard focus for a floating panel: on opening it moves to the panel's first control; when the
 * panel closes while holding the focus, the focus goes back to the button that opened it. (The
 * library's own focus manager adds hidden focusable guards that screen readers trip over.)
 */
export function usePanelFocus(panel: HTMLElement | null, opener: Element | null) {
  useEffect(() => {
    if (!panel) return;
    panel.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    return () => {
      const active = document.activeElement;
      if (active === null || active === document.body || panel.contains(active))
        (opener as HTMLElement | null)?.focus();
    };
  }, [panel, opener]);
}
