import type { ReactNode } from 'react';
import { Logo } from '../brand/Logo';
import { useTheme } from '../theme/ThemeProvider';

/** The centred card that the sign-in and new-password screens share. */
export function AuthLayout({ children }: { children: ReactNode }) {
  const { isDark } = useTheme();
  return (
    <div className="relative flex min-h-full items-center justify-center overflow-auto bg-surface px-4 py-10">
      <div
        aria-hidden
        className="pointer-events-none absolute inset-0 bg-[radial-gradient(60rem_30rem_at_50%_-10%,rgb(37_99_235/0.10),transparent)] dark:bg-[radial-gradient(60rem_30rem_at_50%_-10%,rgb(6_182_212/0.12),transparent)]"
      />
      <div className="relative w-full max-w-[420px]">
        <div className="mb-6 flex justify-center">
          <Logo variant={isDark ? 'dark' : 'light'} height={40} />
        </div>
        <div className="rounded-2xl border border-line bg-panel p-8 shadow-sm">{children}</div>
      </div>
    </div>
  );
}

export function FieldLabel({
  htmlFor,
  children,
  aside,
}: {
  htmlFor: string;
  children: ReactNode;
  aside?: ReactNode;
}) {
  return (
    <div className="mb-1.5 flex items-baseline justify-between gap-2">
      <label htmlFor={htmlFor} className="text-sm font-medium text-ink">
        {children}
      </label>
      {aside}
    </div>
  );
}

export const inputClass =
  'w-full rounded-lg border border-line bg-panel px-3 py-2 text-sm text-ink placeholder:text-muted/70 outline-none transition focus:border-brand focus:ring-2 focus:ring-brand/20 disabled:opacity-60';

export const primaryButtonClass =
  'w-full rounded-lg bg-brand px-4 py-2.5 text-sm font-semibold text-white transition hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-60';

export const linkButtonClass = 'font-medium text-brand hover:underline';
