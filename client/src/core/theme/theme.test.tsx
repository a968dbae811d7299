import { afterEach, describe, expect, it, vi } from 'vitest';
import { useEffect } from 'react';
import { act, render } from '@testing-library/react';
import { ThemeProvider, useTheme } from './ThemeProvider';

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  document.documentElement.classList.remove('dark');
});

/** A system colour preference that the test can change. */
function systemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal('matchMedia', () => query);
  return (next: boolean) => {
    dark = next;
    listeners.forEach((fn) => fn());
  };
}

const seen: { theme?: ReturnType<typeof useTheme> } = {};
function Probe() {
  const theme = useTheme();
  useEffect(() => {
    seen.theme = theme;
  });
  return null;
}

describe('theme', () => {
  it('follows the system live while the mode is "system", and stops following a fixed mode', () => {
    const setSystemDark = systemScheme(false);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    const dark = () => document.documentElement.classList.contains('dark');
    expect([seen.theme?.mode, dark()]).toEqual(['system', false]);
    act(() => setSystemDark(true));
    expect(dark()).toBe(true);
    expect(document.querySelector('link[rel="icon"]')?.getAttribute('href')).toBe('/isotipo-fo.svg?v=4');

    act(() => seen.theme?.setMode('light'));
    expect(localStorage.getItem('vemra-theme')).toBe('light');
    expect(dark()).toBe(false);
    act(() => setSystemDark(false));
    act(() => setSystemDark(true));
    expect(dark()).toBe(false);
  });
});
