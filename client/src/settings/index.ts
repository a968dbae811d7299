// Settings: the layout around every settings page, and the account, workspace and roles pages.
export { SettingsLayout } from './SettingsLayout';
export { AccountPage } from './AccountPage';
export { WorkspacePage } from './WorkspacePage';
export { RolesPage } from './RolesPage';
