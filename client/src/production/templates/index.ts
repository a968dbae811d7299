export { TemplatesDialog } from './TemplatesDialog';
export { TemplateCard, type TemplateLike } from './TemplateCard';
export { templateQuestions } from './questions';
