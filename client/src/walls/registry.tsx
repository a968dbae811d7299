// Item renderers, one per stored `type`. The canvas owns the card (position, size, border,
// selection, dragging); a renderer draws what is inside it and hands every change back as a
// complete new `content`, which the canvas writes through its item update. Kinds without a
// renderer of their own get the fallback card.
//
// A renderer receives:
//   item        the record as cached (content included; `trashed` never set while drawn)
//   readOnly    true without the edit right: nothing may change
//   selected    the item is in the selection
//   editing     the item is the one being edited; for kinds with `editingFollowsSelection`
//               (to-do lists) it is true whenever the item is selected
//   lifting     the item is being dragged
//   zoom        the canvas zoom, for renderers that draw at screen resolution
//   colours     text colours for the card's background (null: the theme's)
//   onContentChange(content)  write a new content (the whole object)
//   onBeginEdit() / onEndEdit()  ask the canvas to start or end editing this item
//   onEditorReady(editor)     the live wall-profile editor of a note or title, or null when it
//                             goes; the item toolbar runs its formatting commands on it
//   uploadImage(file)         the wall's uploader (folder "projects/<id>/wall", kind "wall",
//                             1600 px, quality 0.85), answering the stored public URL
//   localPreview              an object URL of a file being uploaded for this item; shown while
//                             the upload runs, never written into `content`
//
// A renderer may add a `Toolbar`: its buttons sit in the item toolbar before the common ones
// (lock, duplicate, delete) and change the item through `onContentChange` as well.

import { lazy, Suspense, type ComponentType } from 'react';
import { loadWallEditing, RichTextDisplay } from '../richtext';
import { kindOf } from './kinds';
import type { CardColours } from './look';
import type { ItemContent, WallItem } from './types';

/** The live editor as the rich text module hands it out. */
type WallEditing = Awaited<ReturnType<typeof loadWallEditing>>;
export type LiveEditor = Parameters<NonNullable<Parameters<WallEditing['WallRichTextEditor']>[0]['onReady']>>[0];
export type WallCommands = WallEditing['wallCommands'];

export interface ItemRendererProps {
  item: WallItem;
  readOnly: boolean;
  selected: boolean;
  editing: boolean;
  lifting: boolean;
  zoom: number;
  colours: CardColours | null;
  onContentChange: (content: ItemContent) => void;
  onBeginEdit: () => void;
  onEndEdit: () => void;
  onEditorReady: (editor: LiveEditor) => void;
  uploadImage: (file: File) => Promise<string>;
  localPreview: string | null;
}

export interface ItemToolbarProps {
  item: WallItem;
  onContentChange: (content: ItemContent) => void;
}

export interface ItemRenderer {
  Body: ComponentType<ItemRendererProps>;
  Toolbar?: ComponentType<ItemToolbarProps>;
  editingFollowsSelection?: boolean;
}

const renderers = new Map<string, ItemRenderer>();

/** Registers (or replaces) the renderer of a kind. */
export function registerItemRenderer(type: string, renderer: ItemRenderer): void {
  renderers.set(type, renderer);
}

export function rendererFor(type: string): ItemRenderer {
  return renderers.get(type) ?? FALLBACK;
}

const plainText = (content: ItemContent) =>
  typeof content.text === 'string' ? content.text : typeof content.title === 'string' ? content.title : '';

/** A plain card: the kind's label and any text the content carries. */
function FallbackCard({ item, colours }: ItemRendererProps) {
  const text = plainText(item.content);
  const url = typeof item.content.url === 'string' ? item.content.url : '';
  return (
    <div className="flex h-full flex-col gap-1 p-3 text-sm" data-testid="wall-fallback">
      <span className="text-xs font-semibold uppercase tracking-wide" style={{ color: colours?.muted }}>
        {kindOf(item.type).label}
      </span>
      {text && <span className="whitespace-pre-wrap break-words">{text}</span>}
      {url && <span className="truncate text-xs" style={{ color: colours?.muted }}>{url}</span>}
    </div>
  );
}

const FALLBACK: ItemRenderer = { Body: FallbackCard };

const escapeText = (t: string) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** The HTML a note or title shows: its `html`, or its plain `text` escaped. */
export function richHtmlOf(content: ItemContent): string {
  if (typeof content.html === 'string') return content.html;
  return typeof content.text === 'string' && content.text ? `<p>${escapeText(content.text)}</p>` : '';
}

const WallEditor = lazy(() => loadWallEditing().then((m) => ({ default: m.WallRichTextEditor })));

const V_ALIGN: Record<string, string> = { top: 'justify-start', middle: 'justify-center', bottom: 'justify-end' };

function RichBody({ item, editing, readOnly, onContentChange, onEditorReady, uploadImage, colours }: ItemRendererProps) {
  const html = richHtmlOf(item.content);
  const small = item.content.fontSize === 13;
  const align = V_ALIGN[String(item.content.vAlign)] ?? V_ALIGN.top;
  const placeholder = item.type === 'titulo' ? 'Título' : 'Escribe una nota…';
  return (
    <div
      className={`flex h-full flex-col px-4 py-3 ${align} ${small ? 'text-[13px]' : 'text-[15px]'}`}
      style={{ color: colours?.text }}
    >
      {editing && !readOnly ? (
        <Suspense fallback={<RichTextDisplay html={html} profile="wall" />}>
          <WallEditor
            value={html}
            placeholder={placeholder}
            uploadImage={uploadImage}
            onReady={onEditorReady}
            onChange={(next) => onContentChange({ ...item.content, html: next })}
          />
        </Suspense>
      ) : (
        <RichTextDisplay html={html} profile="wall" />
      )}
    </div>
  );
}

registerItemRenderer('nota', { Body: RichBody });
registerItemRenderer('titulo', { Body: RichBody });

/** Images until their own renderer comes: the stored picture, or the local file while uploading. */
function ImageBody({ item, localPreview }: ItemRendererProps) {
  const url = localPreview ?? (typeof item.content.url === 'string' ? item.content.url : null);
  if (!url) return <FallbackCard {...({ item, colours: null } as ItemRendererProps)} />;
  return <img src={url} alt="" draggable={false} className="h-full w-full select-none object-cover" />;
}

registerItemRenderer('imagen', { Body: ImageBody });
