// The bar floating over the one selected item: the live editor's formatting (notes and titles
// being edited), the kind's own settings, then lock, duplicate and delete.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import clsx from 'clsx';
import {
  AlignCenter,
  AlignLeft,
  AlignRight,
  AlignVerticalJustifyCenter,
  Bold,
  Check,
  Code,
  Copy,
  ExternalLink,
  Italic,
  Link,
  List,
  ListOrdered,
  Lock,
  Strikethrough,
  Trash2,
  Type,
  Underline,
  Unlock,
} from 'lucide-react';
import { openInBrowser } from '../core/hostServices';
import { isHost } from '../host';
import { loadWallEditing } from '../richtext';
import { toolbarPlace } from './look';
import { rendererFor, type LiveEditor } from './registry';
import type { ItemContent, WallItem } from './types';

export const BG_SWATCHES = [
  '#ffffff', '#fff7d6', '#ffe3e3', '#e3f0ff', '#e6f7e6', '#efe3ff', '#fcd34d', '#fca5a5', '#93c5fd',
  '#86efac', '#c4b5fd', '#94a3b8', '#b45309', '#b91c1c', '#1d4ed8', '#15803d', '#6d28d9', '#1f2937',
];
const LETTER_COLOURS: [string, string | null][] = [
  ['Normal', null], ['Azul', '#2563eb'], ['Verde', '#16a34a'], ['Naranja', '#ea580c'], ['Rojo', '#dc2626'], ['Gris', '#6b7280'], ['Blanco', '#ffffff'],
];
const HIGHLIGHTS = ['#fde68a', '#bfdbfe', '#bbf7d0', '#fed7aa', '#fbcfe8', '#e5e7eb'];

/** Only web addresses open; in the desktop host they go to the system browser. */
function openAddress(url: string) {
  if (!/^https?:\/\//i.test(url)) return;
  if (isHost()) void openInBrowser(url).catch((e) => console.error(e));
  else window.open(url, '_blank', 'noopener,noreferrer');
}

type Commands = Awaited<ReturnType<typeof loadWallEditing>>;

export interface ItemToolbarProps {
  item: WallItem;
  rect: { left: number; top: number; width: number; height: number };
  editor: LiveEditor;
  onContent: (content: ItemContent) => void;
  onLock: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
}

const btn = 'flex h-8 min-w-8 items-center justify-center rounded px-1.5 text-ink hover:bg-surface';

function Menu({ label, title, children, open, onOpen }: { label: ReactNode; title: string; children: ReactNode; open: boolean; onOpen: (o: boolean) => void }) {
  return (
    <div className="relative">
      <button type="button" title={title} aria-label={title} aria-expanded={open} className={btn} onClick={() => onOpen(!open)}>
        {label}
      </button>
      {open && (
        <div role="menu" className="absolute left-0 top-full z-50 mt-1 min-w-44 rounded-md border border-line bg-panel p-1 text-sm shadow-lg">
          {children}
        </div>
      )}
    </div>
  );
}

const menuItem = 'flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-surface';

export function ItemToolbar({ item, rect, editor, onContent, onLock, onDuplicate, onDelete }: ItemToolbarProps) {
  const bar = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState({ width: 320, height: 40 });
  const [menu, setMenu] = useState<string | null>(null);
  const [commands, setCommands] = useState<Commands | null>(null);
  const rich = item.type === 'nota' || item.type === 'titulo';

  useLayoutEffect(() => {
    if (bar.current) setSize({ width: bar.current.offsetWidth, height: bar.current.offsetHeight });
  }, [item.type, editor, commands]);
  useEffect(() => {
    if (editor && !commands) void loadWallEditing().then(setCommands);
  }, [editor, commands]);

  const place = toolbarPlace(rect, size, window.innerWidth);
  const c = item.content;
  const set = (patch: ItemContent) => onContent({ ...c, ...patch });
  const open = (name: string) => (o: boolean) => setMenu(o ? name : null);
  const url = typeof c.url === 'string' ? c.url.trim() : '';
  const Own = rendererFor(item.type).Toolbar;
  const wc = commands?.wallCommands;
  const live = rich && editor && wc;

  return (
    <div
      ref={bar}
      role="toolbar"
      aria-label="Opciones del elemento"
      data-wall-ui="toolbar"
      className="fixed z-40 flex items-center gap-0.5 rounded-lg border border-line bg-panel p-1 text-sm shadow-lg"
      style={{ left: place.left, top: place.top }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      {live && (
        <>
          <Menu label={<Type aria-hidden className="h-4 w-4" />} title="Estilo" open={menu === 'style'} onOpen={open('style')}>
            <button type="button" role="menuitem" className={menuItem} onClick={() => wc.heading(editor, 1)}>Título grande</button>
            <button type="button" role="menuitem" className={menuItem} onClick={() => wc.heading(editor, 2)}>Título normal</button>
            <button type="button" role="menuitem" className={menuItem} onClick={() => { wc.paragraph(editor); set({ fontSize: 15 }); }}>Texto normal</button>
            <button type="button" role="menuitem" className={menuItem} onClick={() => { wc.paragraph(editor); set({ fontSize: 13 }); }}>Texto pequeño</button>
            <button type="button" role="menuitem" className={menuItem} onClick={() => wc.codeBlock(editor)}>Bloque de código</button>
            <button type="button" role="menuitem" className={menuItem} onClick={() => wc.blockquote(editor)}>«Bloque de cita»</button>
            <p className="px-2 pt-2 text-xs text-muted">Color de letra</p>
            <div className="flex gap-1 px-2 py-1">
              {LETTER_COLOURS.map(([name, hex]) => (
                <button key={name} type="button" title={name} aria-label={name}
                  className={clsx('h-6 w-6 rounded border border-line text-xs font-bold', hex === '#ffffff' && 'bg-gray-700')}
                  style={{ color: hex ?? undefined }}
                  onClick={() => (hex ? wc.color(editor, hex) : wc.clearColors(editor))}>A</button>
              ))}
            </div>
            <p className="px-2 pt-2 text-xs text-muted">Resaltar</p>
            <div className="flex gap-1 px-2 py-1">
              {HIGHLIGHTS.map((hex) => (
                <button key={hex} type="button" title={hex} aria-label={`Resaltar ${hex}`} className="h-6 w-6 rounded border border-line"
                  style={{ background: hex }}
                  onClick={() => (editor.isActive('highlight', { color: hex }) ? wc.clearHighlight(editor) : wc.highlight(editor, hex))} />
              ))}
              <button type="button" title="Borde" aria-label="Borde" className="h-6 rounded border-2 border-ink px-1 text-xs"
                onClick={() => (editor.isActive('highlight', { color: 'border' }) ? wc.clearHighlight(editor) : wc.highlight(editor, 'border'))}>Borde</button>
            </div>
          </Menu>
          <button type="button" title="Negrita" aria-label="Negrita" className={btn} onClick={() => wc.bold(editor)}><Bold aria-hidden className="h-4 w-4" /></button>
          <button type="button" title="Cursiva" aria-label="Cursiva" className={btn} onClick={() => wc.italic(editor)}><Italic aria-hidden className="h-4 w-4" /></button>
          <button type="button" title="Subrayado" aria-label="Subrayado" className={btn} onClick={() => wc.underline(editor)}><Underline aria-hidden className="h-4 w-4" /></button>
          <button type="button" title="Tachado" aria-label="Tachado" className={btn} onClick={() => wc.strike(editor)}><Strikethrough aria-hidden className="h-4 w-4" /></button>
          <button type="button" title="Lista" aria-label="Lista" className={btn} onClick={() => wc.bulletList(editor)}><List aria-hidden className="h-4 w-4" /></button>
          <button type="button" title="Lista numerada" aria-label="Lista numerada" className={btn} onClick={() => wc.orderedList(editor)}><ListOrdered aria-hidden className="h-4 w-4" /></button>
          <Menu label={<AlignLeft aria-hidden className="h-4 w-4" />} title="Alineación" open={menu === 'align'} onOpen={open('align')}>
            {([['left', 'Izquierda', AlignLeft], ['center', 'Centro', AlignCenter], ['right', 'Derecha', AlignRight]] as const).map(([a, name, Icon]) => (
              <button key={a} type="button" role="menuitem" className={menuItem} onClick={() => wc.align(editor, a)}>
                <Icon aria-hidden className="h-4 w-4" /> {name}
              </button>
            ))}
          </Menu>
          <button type="button" title="Bloque de código" aria-label="Bloque de código" className={btn} onClick={() => wc.codeBlock(editor)}><Code aria-hidden className="h-4 w-4" /></button>
          <button type="button" title="Enlace" aria-label="Enlace" className={btn} onClick={() => commands.runWallLinkCommand(editor)}><Link aria-hidden className="h-4 w-4" /></button>
          <span className="mx-1 h-5 w-px bg-line" />
        </>
      )}
      {rich && (
        <>
          <Menu
            label={<span className="h-4 w-4 rounded-full border border-line" style={{ background: typeof c.bg === 'string' ? c.bg : '#ffffff' }} />}
            title="Color" open={menu === 'bg'} onOpen={open('bg')}
          >
            <button type="button" role="menuitem" className={menuItem}
              onClick={() => { const next = { ...c }; delete next.bg; onContent(item.type === 'titulo' ? { ...next, bgMode: 'transparent' } : next); setMenu(null); }}>
              Automático (sistema)
            </button>
            <div className="grid grid-cols-6 gap-1 p-2">
              {BG_SWATCHES.map((hex) => (
                <button key={hex} type="button" title={hex} aria-label={`Fondo ${hex}`}
                  className={clsx('h-6 w-6 rounded-full border border-line', c.bg === hex && 'ring-2 ring-brand ring-offset-1')}
                  style={{ background: hex }}
                  onClick={() => { set(item.type === 'titulo' ? { bg: hex, bgMode: 'color' } : { bg: hex }); setMenu(null); }} />
              ))}
            </div>
          </Menu>
          {item.type === 'titulo' && (
            <button type="button" className={btn} onClick={() => set({ bgMode: c.bgMode === 'color' ? 'transparent' : 'color' })}>
              {c.bgMode === 'color' ? 'Quitar fondo' : 'Poner fondo'}
            </button>
          )}
          <Menu label={<AlignVerticalJustifyCenter aria-hidden className="h-4 w-4" />} title="Alineación vertical" open={menu === 'valign'} onOpen={open('valign')}>
            {([['top', 'Alinear por arriba'], ['middle', 'Alinear por el medio'], ['bottom', 'Alinear por abajo']] as const).map(([v, name]) => (
              <button key={v} type="button" role="menuitemradio" aria-checked={(c.vAlign ?? 'top') === v} className={menuItem}
                onClick={() => { set({ vAlign: v }); setMenu(null); }}>
                <Check aria-hidden className={clsx('h-4 w-4', (c.vAlign ?? 'top') !== v && 'invisible')} /> {name}
              </button>
            ))}
          </Menu>
        </>
      )}
      {item.type === 'color' && (
        <label title="Cambiar color" className={clsx(btn, 'cursor-pointer')}>
          <span className="sr-only">Cambiar color</span>
          <input type="color" className="h-6 w-6 cursor-pointer border-0 bg-transparent p-0"
            value={typeof c.hex === 'string' ? c.hex : '#0033f0'} onChange={(e) => set({ hex: e.target.value })} />
        </label>
      )}
      {(item.type === 'enlace' || item.type === 'video') && /^https?:\/\//i.test(url) && (
        <button type="button" className={btn} title="Abrir" onClick={() => openAddress(url)}>
          <ExternalLink aria-hidden className="h-4 w-4" /> <span className="ml-1">Abrir</span>
        </button>
      )}
      {Own && <Own item={item} onContentChange={onContent} />}
      <button type="button" className={btn} onClick={onLock} title={item.locked ? 'Desbloquear' : 'Bloquear'}>
        {item.locked ? <Unlock aria-hidden className="h-4 w-4" /> : <Lock aria-hidden className="h-4 w-4" />}
        <span className="ml-1">{item.locked ? 'Desbloquear' : 'Bloquear'}</span>
      </button>
      <button type="button" className={btn} onClick={onDuplicate} title="Duplicar">
        <Copy aria-hidden className="h-4 w-4" /> <span className="ml-1">Duplicar</span>
      </button>
      <button type="button" className={clsx(btn, 'text-danger')} onClick={onDelete} title="Eliminar">
        <Trash2 aria-hidden className="h-4 w-4" /> <span className="ml-1">Eliminar</span>
      </button>
    </div>
  );
}
