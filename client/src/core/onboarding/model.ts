import { isValidEmail } from '../invite/invitation';

export const PURPOSES = [
  'Marketing',
  'Creatividad y diseño',
  'Arquitectura',
  'Desarrollo de software',
  'Consultoría',
  'Freelance',
  'Startup',
  'Personal',
  'Soporte',
  'Operaciones',
  'Otros',
] as const;

export const ATTRIBUTIONS = [
  'Herramientas de IA (ChatGPT, Claude, Perplexity)',
  'YouTube',
  'LinkedIn',
  'Amigo / Colega',
  'Buscadores',
  'Instagram/Facebook',
  'TikTok',
  'Otros',
] as const;

export const STEPS = 4;

function emailLocalPart(email: string | null | undefined): string {
  const at = email ? email.indexOf('@') : -1;
  return email && at > 0 ? email.slice(0, at) : '';
}

function metaText(meta: Record<string, unknown> | null | undefined, key: string): string {
  const value = meta?.[key];
  return typeof value === 'string' ? value.trim() : '';
}

/** "Espacio de " and the person's name, keeping only unaccented letters, digits and blanks. */
export function defaultWorkspaceName(
  meta: Record<string, unknown> | null | undefined,
  email?: string | null,
): string {
  const who = metaText(meta, 'full_name') || emailLocalPart(email) || 'Mi';
  return `Espacio de ${who}`.replace(/[^A-Za-z0-9\s]/g, '');
}

/** The name a profile gets when the person has not given one. */
export function fallbackProfileName(
  meta: Record<string, unknown> | null | undefined,
  email?: string | null,
): string {
  return metaText(meta, 'full_name') || emailLocalPart(email) || 'Miembro';
}

// ---- the address chips of step 3 ----

export interface ChipsState {
  chips: string[];
  text: string;
}

/** Commits the typed text: it becomes a chip when it is a new valid address, else it stays. */
export function commitTyped(state: ChipsState): ChipsState {
  const address = state.text.trim().replace(/[,;]/g, '');
  if (address && isValidEmail(address) && !state.chips.includes(address)) {
    return { chips: [...state.chips, address], text: '' };
  }
  return state;
}

/** Every valid address of a pasted text that is not listed yet; the rest is dropped. */
export function addPasted(chips: string[], pasted: string): string[] {
  const next = [...chips];
  for (const piece of pasted.split(/[\s,;]+/)) {
    if (piece && isValidEmail(piece) && !next.includes(piece)) next.push(piece);
  }
  return next;
}

/** Keys that commit the typed text. */
export const COMMIT_KEYS = new Set(['Enter', ',', ';', ' ']);
