// Contrast by the WCAG 2.1 formulas, for text drawn on a colour that the user or the palette picks.

// Pure black and white: for any colour one of them reaches 4.5:1.
const DARK_TEXT = '#000000';
const LIGHT_TEXT = '#ffffff';

/** The channels of "#rgb" or "#rrggbb" as 0–255 numbers, or null for anything else. */
function channels(hex: string): [number, number, number] | null {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return null;
  const digits = m[1].length === 3 ? [...m[1]].map((d) => d + d).join('') : m[1];
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)) as [number, number, number];
}

export function relativeLuminance(hex: string): number | null {
  const rgb = channels(hex);
  if (!rgb) return null;
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a: string, b: string): number | null {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  if (la === null || lb === null) return null;
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** White or dark ink, whichever reads better on the background; white when the colour is unreadable. */
export function textOn(background: string): string {
  const light = contrastRatio(LIGHT_TEXT, background);
  const dark = contrastRatio(DARK_TEXT, background);
  if (light === null || dark === null) return LIGHT_TEXT;
  return dark > light ? DARK_TEXT : LIGHT_TEXT;
}

const hex = (rgb: number[]) => `#${rgb.map((c) => Math.round(c).toString(16).padStart(2, '0')).join('')}`;

/**
 * The colour itself when it reads on the background at `ratio`; otherwise the same hue taken
 * towards black (on a light background) or white (on a dark one), just as far as needed.
 */
export function readableOn(color: string, background: string, ratio = 4.5): string {
  const fg = channels(color);
  const bgLum = relativeLuminance(background);
  if (!fg || bgLum === null) return color;
  const target = bgLum > 0.18 ? 0 : 255;
  for (let step = 0; step <= 20; step += 1) {
    const mixed = hex(fg.map((c) => c + ((target - c) * step) / 20));
    if ((contrastRatio(mixed, background) ?? 0) >= ratio) return step === 0 ? color : mixed;
  }
  return hex([target, target, target]);
}
