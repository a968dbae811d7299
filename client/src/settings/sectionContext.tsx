import {
  createContext,
  useContext,
  useEffect,
  useRef,
  type Dispatch,
  type MutableRefObject,
  type SetStateAction,
} from 'react';
import { useLocation } from 'react-router-dom';
import {
  ANCHOR_SCROLL_DELAY_MS,
  anchorSection,
  SCROLL_SETTLE_MS,
  SECTION_BAND_MARGIN,
  SECTION_THRESHOLD,
  sectionFromSightings,
} from './sections';

export interface SectionState {
  activeSection: string | null;
  setActiveSection: Dispatch<SetStateAction<string | null>>;
  /** Until this time (ms) the observer's reports are ignored: a chosen section is being scrolled to. */
  holdUntil: MutableRefObject<number>;
}

export const SectionContext = createContext<SectionState>({
  activeSection: null,
  setActiveSection: () => {},
  holdUntil: { current: 0 },
});

export const useActiveSection = () => useContext(SectionContext);

/** Ignores the observer for `ms` while a chosen section is being scrolled to. */
export function holdTracking(holdUntil: MutableRefObject<number>, ms: number): void {
  holdUntil.current = Date.now() + ms;
}

export function scrollToSection(section: string): void {
  document.getElementById(section)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
}

/**
 * While a long settings page is shown: the section crossing the band of the view becomes the
 * active one, and an anchor naming one of the sections is scrolled to once the page is drawn.
 * `sections` are element ids in the page, in page order.
 */
export function useSectionTracking(sections: readonly string[]): void {
  const { setActiveSection, holdUntil } = useActiveSection();
  const { hash } = useLocation();
  const key = sections.join(' ');
  const openingHash = useRef(hash);

  useEffect(() => {
    const target = anchorSection(openingHash.current, key.split(' '));
    if (!target) return;
    setActiveSection(target);
    holdTracking(holdUntil, ANCHOR_SCROLL_DELAY_MS + SCROLL_SETTLE_MS);
    const timer = window.setTimeout(() => scrollToSection(target), ANCHOR_SCROLL_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [key, setActiveSection, holdUntil]);

  useEffect(() => {
    if (typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (Date.now() < holdUntil.current) return;
        const next = sectionFromSightings(
          entries.map((e) => ({
            id: e.target.id,
            isIntersecting: e.isIntersecting,
            intersectionRatio: e.intersectionRatio,
            top: e.boundingClientRect.top,
            visible: e.intersectionRect.height,
          })),
        );
        if (next) setActiveSection(next);
      },
      { rootMargin: SECTION_BAND_MARGIN, threshold: SECTION_THRESHOLD },
    );
    for (const id of key.split(' ')) {
      const el = document.getElementById(id);
      if (el) observer.observe(el);
    }
    return () => observer.disconnect();
  }, [key, setActiveSection, holdUntil]);
}
