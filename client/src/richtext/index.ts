// The rich text editor and what other features apply to stored rich text.
export {
  RichTextEditor,
  DEFAULT_PLACEHOLDER,
  type ImageUploader,
  type RichTextEditorProps,
} from './RichTextEditor';
export { RichTextDisplay } from './RichTextDisplay';
export { ClickToEdit } from './ClickToEdit';
export { sanitizeRichText } from './sanitize';
export { richTextPlain, richTextIsEmpty, richTextHasContent, extractMentions, type MentionRef } from './text';
export type { MentionCandidate } from './mentions';
export { isLinkAllowed } from './links';
