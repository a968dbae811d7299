import { createContext, useContext, useEffect, type ReactNode } from 'react';

export interface PageHeader {
  title?: string;
  subtitle?: string;
  actions?: ReactNode;
}

export interface FrameOperations {
  setPageHeader(header: PageHeader | null): void;
}

export const FrameContext = createContext<FrameOperations>({ setPageHeader: () => {} });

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
