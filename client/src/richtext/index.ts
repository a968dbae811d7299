// The rich text editor and what other features apply to stored rich text.
export {
  RichTextEditor,
  DEFAULT_PLACEHOLDER,
  type ImageUploader,
  type RichTextEditorProps,
} from './RichTextEditor';
export { WallRichTextEditor } from './WallRichTextEditor';
export { wallCommands, runWallLinkCommand, type WallAlignment } from './wall';
export { RichTextDisplay } from './RichTextDisplay';
export { ClickToEdit } from './ClickToEdit';
export { sanitizeRichText, sanitizeWallRichText } from './sanitize';
export { richTextPlain, richTextIsEmpty, richTextHasContent, extractMentions, type MentionRef } from './text';
export type { MentionCandidate } from './mentions';
export { isLinkAllowed } from './links';
