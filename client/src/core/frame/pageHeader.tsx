// The operations the frame offers to the pages drawn inside it. Outside a frame (tests, screens
// drawn on their own) every operation is a harmless no-op.
import {
  createContext,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import type { ThemeMode } from '../theme/theme';
import type { ToastType } from '../toast/ToastProvider';

export interface PageHeader {
  title?: string;
  subtitle?: string;
  actions?: ReactNode;
}

export interface FocusState {
  title: string;
  subtitle?: string;
}

export interface BreadcrumbLeaf {
  label: string;
  icon?: ReactNode;
}

/** Where the command bar opens, in window coordinates. */
export interface CommandBarAnchor {
  left: number;
  top: number;
  width: number;
}

/** What a command bar hands the frame: how to open it, and how the keyboard shortcut toggles it. */
export interface CommandBarHandle {
  open(prefill?: string, anchor?: CommandBarAnchor): void;
  toggle(): void;
}

export interface FrameOperations {
  setPageHeader(header: PageHeader | null): void;
  /** Names the current path in the breadcrumb trail (kept for this run). */
  registerBreadcrumbLabel(label: string): void;
  /** One extra crumb after the current path, while the page shows it; null removes it. */
  setBreadcrumbLeaf(leaf: BreadcrumbLeaf | null): void;
  focus: FocusState | null;
  enterFocus(title: string, subtitle?: string): void;
  exitFocus(): void;
  /** The full-size element a focused view draws into; null while there is no focus. */
  focusArea: HTMLElement | null;
  toast(message: string, type?: ToastType): void;
  themeMode: ThemeMode;
  setThemeMode(mode: ThemeMode): void;
  sidebarCollapsed: boolean;
  toggleSidebar(): void;
  setSidebarCollapsed(collapsed: boolean): void;
  /** Opens the command bar when one has registered; does nothing otherwise. */
  openCommandBar(prefill?: string, anchor?: CommandBarAnchor): void;
  /** The command bar registers how it opens; the answer unregisters it. */
  registerCommandBar(handle: CommandBarHandle): () => void;
  openInviteDialog(): void;
}

const noop = () => {};

export const detachedFrame: FrameOperations = {
  setPageHeader: noop,
  registerBreadcrumbLabel: noop,
  setBreadcrumbLeaf: noop,
  focus: null,
  enterFocus: noop,
  exitFocus: noop,
  focusArea: null,
  toast: noop,
  themeMode: 'system',
  setThemeMode: noop,
  sidebarCollapsed: false,
  toggleSidebar: noop,
  setSidebarCollapsed: noop,
  openCommandBar: noop,
  registerCommandBar: () => noop,
  openInviteDialog: noop,
};

export const FrameContext = createContext<FrameOperations>(detachedFrame);

export function useFrame(): FrameOperations {
  return useContext(FrameContext);
}

/** Shows `header` above the page while the calling page is shown. */
export function usePageHeader(header: PageHeader): void {
  const { setPageHeader } = useFrame();
  const { title, subtitle, actions } = header;
  useEffect(() => {
    setPageHeader({ title, subtitle, actions });
    return () => setPageHeader(null);
  }, [setPageHeader, title, subtitle, actions]);
}

/** Names the current path in the trail once `label` is known (for example a project's name). */
export function useBreadcrumbLabel(label: string | null | undefined): void {
  const { registerBreadcrumbLabel } = useFrame();
  useEffect(() => {
    if (label) registerBreadcrumbLabel(label);
  }, [registerBreadcrumbLabel, label]);
}

/** Appends a crumb after the current path while the calling page is shown (for example a tab). */
export function useBreadcrumbLeaf(label: string | null | undefined, icon?: ReactNode): void {
  const { setBreadcrumbLeaf } = useFrame();
  useEffect(() => {
    if (!label) return;
    setBreadcrumbLeaf({ label, icon });
    return () => setBreadcrumbLeaf(null);
  }, [setBreadcrumbLeaf, label, icon]);
}

/**
 * Draws `children` in place, and into the focus area while focus mode is on. The children keep
 * their state across the move: they live in one element that is moved, not drawn anew.
 */
export function FocusPortal({ children, className }: { children: ReactNode; className?: string }) {
  const { focus, focusArea } = useFrame();
  const [node] = useState(() => {
    const el = document.createElement('div');
    el.style.height = '100%';
    el.style.width = '100%';
    return el;
  });
  const placeholder = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const target = focus && focusArea ? focusArea : placeholder.current;
    target?.appendChild(node);
    return () => node.remove();
  }, [focus, focusArea, node]);
  return (
    <>
      <div ref={placeholder} className={className} />
      {createPortal(children, node)}
    </>
  );
}

/** Registers a command bar with the frame for as long as the caller is mounted. */
export function useCommandBarRegistration(handle: CommandBarHandle): void {
  const { registerCommandBar } = useFrame();
  useEffect(() => registerCommandBar(handle), [registerCommandBar, handle]);
}
