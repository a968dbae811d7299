// The task editor and what other screens reuse of it: opening by id (home dashboard), the labels
// manager, the comment thread (client portal) and the hook a board screen wires its cards with.
export { TaskEditor, type TaskEditorProps, type EditorProject } from './TaskEditor';
export { TaskEditorById, type TaskEditorByIdProps } from './TaskEditorById';
export { LabelsManager, type LabelsManagerProps } from './LabelsManager';
export { CommentThread, type CommentThreadProps } from './CommentThread';
export { useBoardTaskEditor, TasksPage } from './BoardTaskEditor';
