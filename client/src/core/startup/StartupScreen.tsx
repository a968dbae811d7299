import { useState, type CSSProperties } from 'react';
import clsx from 'clsx';
import { Logo } from '../brand/Logo';
import { isDarkMode, readThemeMode } from '../theme/theme';
import { isMacHost } from '../hostEnv';

export type StartupMode = 'startup' | 'clean';

const menuWidths = ['85%', '75%', '90%', '80%', '70%'];

function Block({ className, style }: { className?: string; style?: CSSProperties }) {
  return <div className={clsx('rounded-md bg-skeleton', className)} style={style} />;
}

/** A picture of the application's frame made of neutral placeholder blocks. */
export function AppSkeleton({ blurred = false, className }: { blurred?: boolean; className?: string }) {
  const headerHeight = isMacHost() ? 48 : 60;
  return (
    <div
      aria-hidden
      data-testid="app-skeleton"
      className={clsx(
        'pointer-events-none flex h-full w-full select-none opacity-45',
        blurred && 'blur-sm',
        className,
      )}
    >
      <aside
        data-part="side"
        className="flex h-full w-[240px] shrink-0 flex-col gap-3 border-r border-line p-4"
      >
        <Block className="h-8 w-32" />
        <Block className="h-9 w-full" />
        <div className="mt-4 flex flex-col gap-3">
          {menuWidths.map((w) => (
            <Block key={w} className="h-4" style={{ width: w }} />
          ))}
        </div>
        <div className="mt-auto flex flex-col gap-3">
          <Block className="h-4" style={{ width: '60%' }} />
          <Block className="h-4" style={{ width: '50%' }} />
        </div>
      </aside>
      <div className="flex min-w-0 flex-1 flex-col">
        <header
          data-part="header"
          className="flex shrink-0 items-center justify-between border-b border-line px-6"
          style={{ height: headerHeight }}
        >
          <Block className="h-5 w-48" />
          <Block className="h-8 w-8 rounded-full" />
        </header>
        <main className="flex flex-1 flex-col gap-6 p-8">
          <Block className="h-8 w-72" />
          <div className="grid grid-cols-3 gap-4">
            <Block className="h-28" />
            <Block className="h-28" />
            <Block className="h-28" />
          </div>
          <div className="flex flex-col gap-3">
            <Block className="h-12 w-full" />
            <Block className="h-12 w-full" />
            <Block className="h-12 w-full" />
          </div>
        </main>
      </div>
    </div>
  );
}

/**
 * The full-window startup screen. "startup" blurs the skeleton and shows the breathing logo;
 * "clean" shows the skeleton alone. The logo follows the theme as it was when first drawn.
 */
export function StartupScreen({ mode }: { mode: StartupMode }) {
  const [dark] = useState(() => isDarkMode(readThemeMode()));
  return (
    <div
      data-testid="startup-screen"
      data-mode={mode}
      className="fixed inset-0 select-none overflow-hidden bg-surface"
    >
      <AppSkeleton blurred={mode === 'startup'} />
      {mode === 'startup' && (
        <div className="absolute inset-0 flex items-center justify-center">
          <div className="vm-breathe vm-sheen relative">
            <Logo variant={dark ? 'dark' : 'light'} height={56} />
          </div>
        </div>
      )}
    </div>
  );
}
