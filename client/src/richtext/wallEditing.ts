// What the wall loads on demand to edit its rich text items (see index.ts).
export { WallRichTextEditor } from './WallRichTextEditor';
export { wallCommands, runWallLinkCommand } from './wall';
