// The platform administration console: its layout and tabs, for the route table.
export { PlatformLayout } from './PlatformLayout';
export { OverviewTab } from './OverviewTab';
export { CompaniesTab } from './CompaniesTab';
export { UsersTab } from './UsersTab';
export { LogsTab } from './LogsTab';
export { endView } from './api';
