// What the toolbar, the bubble menu, the slash menu and the shortcuts do to the document.

import { getMarkRange, type Editor } from '@tiptap/core';
import type { LinkBlockMode } from './model';
import { withWebScheme } from './links';
import { slashQuery, type SlashKey } from './slash';
import { loadPreview } from './preview';

export type Ask = (question: string, current: string) => string | null;
const browserPrompt: Ask = (question, current) => window.prompt(question, current);

interface LinkAt {
  from: number;
  to: number;
  href: string;
}

/** The link around the cursor: its extent and target, or null. */
export function linkAtCursor(editor: Editor): LinkAt | null {
  const { state } = editor;
  const type = state.schema.marks.link;
  const $from = state.selection.$from;
  const range = getMarkRange($from, type);
  if (!range) return null;
  const fromMarks = $from.marks().find((m) => m.type === type)?.attrs.href;
  const inside = state.doc.nodeAt(range.from)?.marks.find((m) => m.type === type)?.attrs.href;
  return { ...range, href: String(fromMarks ?? inside ?? '') };
}

/** The selection widened to cover the whole link at the cursor. */
export function extendedTo(editor: Editor, link: LinkAt) {
  const { from, to } = editor.state.selection;
  return { from: Math.min(link.from, from), to: Math.max(link.to, to) };
}

/**
 * Uploads images and inserts them, in order, at `at` (or over the selection) once every address
 * is in. A failed upload inserts nothing and leaves the text as it was.
 */
export function insertUploadedImages(
  editor: Editor,
  files: File[],
  upload: (file: File) => Promise<string>,
  at: number | null,
  onError: (message: string) => void = () => {},
): void {
  Promise.all(files.map(upload)).then(
    (urls) => {
      if (editor.isDestroyed) return;
      const images = urls.map((src) => ({ type: 'image', attrs: { src } }));
      if (at === null) editor.chain().focus().insertContent(images).run();
      else editor.chain().focus().insertContentAt(Math.min(at, editor.state.doc.content.size), images).run();
    },
    (error: unknown) => {
      console.warn('Vemra: la imagen no se pudo subir', error);
      // The uploader's errors carry the text to show; nothing is inserted.
      const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
      if (!editor.isDestroyed) onError(text || 'No se pudo subir la imagen.');
    },
  );
}

/** The first image of a paste, if any. */
export const pastedImage = (event: ClipboardEvent): File | null =>
  [...(event.clipboardData?.items ?? [])].find((i) => i.type.startsWith('image/'))?.getAsFile() ?? null;

/** Asks for an address and links, relinks or unlinks the text at the cursor. */
export function runLinkCommand(editor: Editor, ask: Ask = browserPrompt): void {
  const link = linkAtCursor(editor);
  const answer = ask('URL del enlace:', link?.href ?? '');
  if (answer === null) return;
  const typed = answer.trim();
  if (!typed) {
    if (link) editor.chain().focus().setTextSelection(link).unsetLink().run();
    return;
  }
  const href = withWebScheme(typed);
  if (editor.state.selection.empty && !link) {
    editor
      .chain()
      .focus()
      .insertContent([
        { type: 'text', text: href, marks: [{ type: 'link', attrs: { href } }] },
        { type: 'text', text: ' ' },
      ])
      .run();
    return;
  }
  const chain = editor.chain().focus();
  if (link) chain.setTextSelection(extendedTo(editor, link));
  chain.setLink({ href }).run();
}

function replaceLinkText(editor: Editor, link: LinkAt, text: string) {
  editor
    .chain()
    .focus()
    .insertContentAt(
      { from: link.from, to: link.to },
      { type: 'text', text, marks: [{ type: 'link', attrs: { href: link.href } }] },
    )
    .run();
}

/** "URL": the link's text becomes its address. */
export function showLinkAsUrl(editor: Editor): void {
  const link = linkAtCursor(editor);
  if (link?.href) replaceLinkText(editor, link, link.href);
}

/** "Inline": the page's title becomes the link's text, or the address when there is none. */
export async function showLinkAsTitle(editor: Editor): Promise<void> {
  const link = linkAtCursor(editor);
  if (!link?.href) return;
  const preview = await loadPreview(link.href);
  if (editor.isDestroyed) return;
  // The text may have changed while the title was on its way: find the link again.
  const type = editor.schema.marks.link;
  const still = getMarkRange(
    editor.state.doc.resolve(Math.min(link.from, editor.state.doc.content.size)),
    type,
    { href: link.href },
  );
  if (!still) return;
  replaceLinkText(editor, { ...still, href: link.href }, preview?.title ?? link.href);
}

/** "Tarjeta" / "Embed": the link becomes a link block of medium size. */
export function showLinkAsBlock(editor: Editor, mode: LinkBlockMode): void {
  const link = linkAtCursor(editor);
  if (!link?.href) return;
  editor
    .chain()
    .focus()
    .insertContentAt(
      { from: link.from, to: link.to },
      { type: 'linkBlock', attrs: { href: link.href, mode, size: 'medium' } },
    )
    .run();
}

/** "Volver a link normal": the block at `pos` becomes a paragraph holding a link to its address. */
export function linkBlockToLink(editor: Editor, pos: number): void {
  const node = editor.state.doc.nodeAt(pos);
  if (!node || node.type.name !== 'linkBlock') return;
  const href = String(node.attrs.href ?? '');
  editor
    .chain()
    .focus()
    .insertContentAt(
      { from: pos, to: pos + node.nodeSize },
      {
        type: 'paragraph',
        content: href ? [{ type: 'text', text: href, marks: [{ type: 'link', attrs: { href } }] }] : [],
      },
    )
    .run();
}

export interface SlashState {
  query: string;
  /** Where the "/" stands. */
  from: number;
  to: number;
}

/** The open slash menu at the cursor, or null. */
export function slashAt(editor: Editor): SlashState | null {
  const { selection } = editor.state;
  if (!selection.empty) return null;
  const $from = selection.$from;
  if ($from.parent.type.name !== 'paragraph') return null;
  const before = $from.parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
  const query = slashQuery(before);
  if (query === null) return null;
  return { query, from: $from.pos - query.length - 1, to: $from.pos };
}

/** Removes "/" and the query, then runs the command. */
export function runSlashCommand(
  editor: Editor,
  slash: SlashState,
  key: SlashKey,
  ask: Ask = browserPrompt,
): void {
  const chain = editor.chain().focus().deleteRange({ from: slash.from, to: slash.to });
  switch (key) {
    case 'h1':
    case 'h2':
    case 'h3':
      chain.toggleHeading({ level: Number(key[1]) as 1 | 2 | 3 }).run();
      return;
    case 'ul':
      chain.toggleBulletList().run();
      return;
    case 'ol':
      chain.toggleOrderedList().run();
      return;
    case 'quote':
      chain.toggleBlockquote().run();
      return;
    case 'code':
      chain.toggleCodeBlock().run();
      return;
    case 'hr':
      chain.setHorizontalRule().run();
      return;
    case 'link':
      chain.run();
      runLinkCommand(editor, ask);
  }
}
