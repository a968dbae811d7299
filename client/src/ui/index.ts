// Shared widgets. The chart widgets, which carry the charting library, are in ./charts so that
// only the screens that draw charts load it.
export { EmptyState } from './EmptyState';
export { CollapsibleSection } from './CollapsibleSection';
export { ViewSwitch, readStoredView, storeView, type ViewMode } from './ViewSwitch';
export { FilterMenu, type FilterOption } from './FilterMenu';
export { IncrementalList, LoadMoreMarker, useIncremental } from './IncrementalList';
export { DatePicker } from './DatePicker';
export { Avatar, AvatarStack, type Member } from './Avatar';
export {
  cumulativeSeries,
  weeklyCountSeries,
  weeklyCutPoints,
  changeFigure,
  type DatedAmount,
} from './series';
export { axisProps, countAxisProps, gridProps, tooltipStyle, formatNumber } from './chartStyle';
export { MONTH_NAMES, parseDateish, toDay, toTime, todayLocal } from './days';
export { contrastRatio, readableOn, textOn } from './contrast';
export { usePanelFocus } from './panelFocus';
export { Dialog, buttonClass } from './Dialog';
export { useConfirm } from './ConfirmDialog';
export { useReturnFocus } from './returnFocus';
export { FloatingButton } from './Floating';
export { copyText } from './clipboard';
