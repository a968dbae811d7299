import { useId } from 'react';

export type LogoVariant = 'light' | 'dark';

const palette = {
  // Light theme: dark-grey word mark, blue gradient symbol.
  light: { word: '#374151', from: '#1d4ed8', to: '#3b82f6' },
  // Dark theme: light-grey word mark, cyan gradient symbol.
  dark: { word: '#e5e7eb', from: '#0891b2', to: '#22d3ee' },
};

/** The product logo: symbol and word mark, in the variant of the theme it is drawn on. */
export function Logo({
  variant,
  height = 40,
  className,
}: {
  variant: LogoVariant;
  height?: number;
  className?: string;
}) {
  const gradient = useId();
  const c = palette[variant];
  return (
    <svg
      role="img"
      aria-label="Vemra"
      data-variant={variant}
      viewBox="0 0 176 48"
      height={height}
      width={(height * 176) / 48}
      className={className}
    >
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor={c.from} />
          <stop offset="1" stopColor={c.to} />
        </linearGradient>
      </defs>
      <rect x="2" y="2" width="44" height="44" rx="11" fill={`url(#${gradient})`} />
      <path
        d="M13 15 L24 36 L35 15"
        fill="none"
        stroke="#fff"
        strokeWidth="5"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
      <text
        x="58"
        y="35"
        fill={c.word}
        fontFamily="Inter, ui-sans-serif, system-ui, sans-serif"
        fontSize="30"
        fontWeight="700"
        letterSpacing="-0.5"
      >
        Vemra
      </text>
    </svg>
  );
}
