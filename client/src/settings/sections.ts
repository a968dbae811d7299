// Which section of a long settings page is the active one while the page scrolls.

/** The band from 20 % to 40 % below the top of the view, as an observer margin. */
export const SECTION_BAND_MARGIN = '-20% 0px -60% 0px';
/** A section counts once a tenth of it lies inside the band. */
export const SECTION_THRESHOLD = 0.1;
/** An anchor in the address is scrolled to this long after the page opens (it is drawn by then). */
export const ANCHOR_SCROLL_DELAY_MS = 100;

export interface SectionSighting {
  id: string;
  isIntersecting: boolean;
  intersectionRatio: number;
  /** The section's top, in view coordinates. */
  top: number;
  /** How much of the section lies inside the band, in pixels. */
  visible: number;
}

/**
 * The section to make active from one batch of observer reports, or null to keep the current one:
 * of those crossing the band enough, the one filling more of it (the upper one on a tie).
 */
export function sectionFromSightings(sightings: readonly SectionSighting[]): string | null {
  const inBand = sightings.filter((s) => s.isIntersecting && s.intersectionRatio >= SECTION_THRESHOLD);
  if (inBand.length === 0) return null;
  return inBand.reduce((best, s) =>
    s.visible > best.visible || (s.visible === best.visible && s.top < best.top) ? s : best,
  ).id;
}

/** While a chosen or addressed section is being scrolled to, the sections passed on the way do not count. */
export const SCROLL_SETTLE_MS = 1000;

/** The section named by the address's anchor, when it is one of the page's sections. */
export function anchorSection(hash: string, sections: readonly string[]): string | null {
  const name = decodeURIComponent(hash.replace(/^#/, ''));
  return sections.includes(name) ? name : null;
}
