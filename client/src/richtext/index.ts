// The rich text editor and what other features apply to stored rich text.
export { RichTextEditor, preloadRichTextEditor } from './LazyRichTextEditor';
export { DEFAULT_PLACEHOLDER } from './placeholder';
export type { ImageUploader, RichTextEditorProps } from './RichTextEditor';
// The wall's editor and its commands work on a live editor, so they come with the editor's code.
export const loadWallEditing = () => import('./wallEditing');
export type { WallAlignment } from './wall';
export { RichTextDisplay } from './RichTextDisplay';
export { ClickToEdit } from './ClickToEdit';
export { sanitizeRichText, sanitizeWallRichText } from './sanitize';
export { richTextPlain, richTextIsEmpty, richTextHasContent, extractMentions, type MentionRef } from './text';
export type { MentionCandidate } from './mentions';
export { isLinkAllowed } from './links';
