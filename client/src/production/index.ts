// What other features use from production: the records, the cached queries and writes, the
// projects page, the phase strip that the project page shows, and the brief templates.
export * from './records';
export {
  useProjectsPage,
  invalidateAfterProjectWrite,
  type ProjectsPageData,
  type ProjectFields,
} from './projects/api';
export { useProjectPage, usePhases, type ProjectPageData } from './project/api';
export { useDashboard, type DashboardData } from './dashboard/api';
export { useCommandData, type CommandData } from './commandbar/api';
export { useTaskComments, useCommentReactions } from './taskEditor/api';
export { ProjectsPage } from './projects/ProjectsPage';
export { PhaseStrip, type PhaseStripProps } from './projects/PhaseStrip';
export { PhaseEditor } from './projects/PhaseEditor';
export { ProjectFormDialog } from './projects/ProjectFormDialog';
export { recordProjectOpened, readLastOpened, LAST_OPENED_KEY } from './projects/listing';
export { PhaseIcon } from './projects/phaseIcons';
export { TemplatesDialog, TemplateCard, templateQuestions, type TemplateLike } from './templates';
