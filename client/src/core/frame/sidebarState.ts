import { useCallback, useState } from 'react';

export const SIDEBAR_KEY = 'vemra-sidebar-collapsed';

export function readCollapsed(): boolean {
  try {
    return window.localStorage.getItem(SIDEBAR_KEY) === '1';
  } catch {
    return false;
  }
}

/** The side bar's collapsed state, remembered on this computer. */
export function useSidebarCollapsed(): [boolean, (collapsed: boolean) => void] {
  const [collapsed, setState] = useState(readCollapsed);
  const set = useCallback((next: boolean) => {
    try {
      window.localStorage.setItem(SIDEBAR_KEY, next ? '1' : '0');
    } catch {
      // Remembered for this run only.
    }
    setState(next);
  }, []);
  return [collapsed, set];
}
