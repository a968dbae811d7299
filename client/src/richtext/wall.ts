// The wall profile: the same text structure plus underline, text colour, highlight and
// alignment, and the formatting commands the wall's own toolbars run.

import type { AnyExtension, Editor } from '@tiptap/core';
import { Color, TextStyle } from '@tiptap/extension-text-style';
import Highlight from '@tiptap/extension-highlight';
import TextAlign from '@tiptap/extension-text-align';
import { BlockImage, textKit } from './model';
import { extendedTo, linkAtCursor, type Ask } from './commands';

export function wallModel(): AnyExtension[] {
  return [
    textKit('wall'),
    BlockImage,
    TextStyle,
    Color,
    Highlight.configure({ multicolor: true }),
    TextAlign.configure({
      types: ['heading', 'paragraph'],
      alignments: ['left', 'center', 'right', 'justify'],
    }),
  ];
}

export type WallAlignment = 'left' | 'center' | 'right';

/** The commands of the wall toolbars. A text colour and a highlight never stand together. */
export const wallCommands = {
  bold: (e: Editor) => e.chain().focus().toggleBold().run(),
  italic: (e: Editor) => e.chain().focus().toggleItalic().run(),
  underline: (e: Editor) => e.chain().focus().toggleUnderline().run(),
  strike: (e: Editor) => e.chain().focus().toggleStrike().run(),
  bulletList: (e: Editor) => e.chain().focus().toggleBulletList().run(),
  orderedList: (e: Editor) => e.chain().focus().toggleOrderedList().run(),
  codeBlock: (e: Editor) => e.chain().focus().toggleCodeBlock().run(),
  blockquote: (e: Editor) => e.chain().focus().toggleBlockquote().run(),
  heading: (e: Editor, level: 1 | 2) => e.chain().focus().toggleHeading({ level }).run(),
  paragraph: (e: Editor) => e.chain().focus().setParagraph().run(),
  align: (e: Editor, alignment: WallAlignment) => e.chain().focus().setTextAlign(alignment).run(),
  color: (e: Editor, color: string) => e.chain().focus().unsetHighlight().setColor(color).run(),
  clearColors: (e: Editor) => e.chain().focus().unsetColor().unsetHighlight().removeEmptyTextStyle().run(),
  highlight: (e: Editor, color: string) =>
    e.chain().focus().unsetColor().removeEmptyTextStyle().setHighlight({ color }).run(),
  clearHighlight: (e: Editor) => e.chain().focus().unsetHighlight().run(),
};

/** The wall's link command: the answer is the target exactly as typed. */
export function runWallLinkCommand(editor: Editor, ask: Ask = (q, v) => window.prompt(q, v)): void {
  const link = linkAtCursor(editor);
  const answer = ask('URL del enlace:', link?.href ?? '');
  if (answer === null) return;
  const chain = editor.chain().focus();
  if (link) chain.setTextSelection(extendedTo(editor, link));
  if (answer === '') chain.unsetLink().run();
  else chain.setLink({ href: answer }).run();
}
