// The home dashboard.
export { DashboardPage } from './DashboardPage';
export { useDashboard, type DashboardData } from './api';
