// What pages use of the frame.
export {
  FocusPortal,
  useBreadcrumbLabel,
  useBreadcrumbLeaf,
  useCommandBarRegistration,
  useFrame,
  usePageHeader,
  type BreadcrumbLeaf,
  type CommandBarAnchor,
  type CommandBarHandle,
  type FocusState,
  type FrameOperations,
  type PageHeader,
} from './pageHeader';
export { roleLabel, ROLE_LABELS, NAV_ENTRIES, visibleEntries, type NavEntry } from './navigation';
