// What other features use from clients: the records, the pages and the clipboard-backed vault.
export * from './records';
export { ClientsPage } from './ClientsPage';
export { ClientPage } from './ClientPage';
export { useClientsPage, useClientDetail, CLIENT_COLUMNS, type ClientsPageData, type ClientDetailData } from './api';
