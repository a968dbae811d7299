// What other screens use of the boards: the boards page, and the board view that the project
// page embeds in its "Tablero" tab.
export { BoardsPage, type BoardsPageProps } from './BoardsPage';
export { BoardView, type BoardViewProps, type OpenTaskRequest, type ManageLabelsRequest } from './BoardView';
export type { BoardTask, BoardMember, BoardProject, LabelDef } from './api';
export { loadProjects, loadLabels } from './api';
