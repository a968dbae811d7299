export type ThemeMode = 'system' | 'light' | 'dark';

export const THEME_KEY = 'vemra-theme';
const ICON_HREF = '/isotipo-fo.svg?v=4';

export function readThemeMode(): ThemeMode {
  try {
    const stored = window.localStorage.getItem(THEME_KEY);
    if (stored === 'light' || stored === 'dark' || stored === 'system') return stored;
  } catch {
    // Unreadable storage: the default below.
  }
  return 'system';
}

export function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}

export function isDarkMode(mode: ThemeMode): boolean {
  return mode === 'dark' || (mode === 'system' && systemPrefersDark());
}

/** Puts the theme on the document and (re)sets the window icon. */
export function applyThemeMode(mode: ThemeMode, doc: Document = document): boolean {
  const dark = isDarkMode(mode);
  doc.documentElement.classList.toggle('dark', dark);
  let icon = doc.querySelector<HTMLLinkElement>('link[rel="icon"]');
  if (!icon) {
    icon = doc.createElement('link');
    icon.rel = 'icon';
    doc.head.appendChild(icon);
  }
  icon.setAttribute('href', ICON_HREF);
  return dark;
}
