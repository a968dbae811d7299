// A project's wall: an infinite canvas of items and arrows. Pan and zoom, the tool panel, selection,
// dragging with smart guides and columns, resizing, the item toolbar, arrows, the trash, undo,
// copy and paste, and focus mode. Only screen-side state changes while a gesture runs; the
// backend is written once, on release.

import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type DragEvent as ReactDragEvent,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { createPortal } from 'react-dom';
import { useQueryClient } from '@tanstack/react-query';
import clsx from 'clsx';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { backend } from '../core/backend/client';
import { useFrame } from '../core/frame/pageHeader';
import { uploadImage } from '../files';
import { addressOnOtherWalls, heldBy, useWallData, WallStore } from './api';
import { arrowPath, bendFor, documentArrowBox, pickTarget, quadPathText, type End } from './arrows';
import { encodeClipboard, parsePaste, TOO_BIG } from './clipboard';
import { COLUMN_HEADER, insertionIndex, placeInColumn } from './columns';
import { Controls } from './Controls';
import {
  boundsOf,
  centreOf,
  contains,
  DEFAULT_AREA,
  fitView,
  GRID,
  intersects,
  rectFrom,
  scrollAround,
  scrollToCentre,
  stepZoom,
  toWorld,
  WheelZoom,
  worldRect,
  ZOOM_BASE,
  zoomPercent,
} from './geometry';
import { matchGuides } from './guides';
import { ItemToolbar } from './ItemToolbar';
import { kindOf, resizeModeOf } from './kinds';
import { cardColours, resizedSize } from './look';
import { rendererFor, type LiveEditor } from './registry';
import { buildScene, type Scene } from './scene';
import { ToolPanel } from './ToolPanel';
import { TrashPanel } from './TrashPanel';
import { isTrashed, type Box, type ItemContent, type ItemPatch, type NewItem, type Point, type WallEdge, type WallItem } from './types';
import { planUndo, pushStep, type UndoStep } from './undo';

export interface WallCanvasProps {
  projectId: string;
  companyId: string;
  canEdit: boolean;
  projectName: string;
}

const DRAG_START = 4;
const WINDOW_INSET = 20;
const MAX_STEP = 200;
const TRASH_REACH = 30;
const WALL_IMAGES = { maxDim: 1600, quality: 0.85 };
const EDITABLE_KINDS = new Set(['nota', 'titulo', 'columna']);

type Gesture =
  | { kind: 'pan'; start: Point; scroll: Point }
  | { kind: 'rect'; start: Point; startClient: Point; base: Set<string>; moved: boolean }
  | { kind: 'press'; id: string; startClient: Point; shift: boolean; wasSelected: boolean }
  | {
      kind: 'drag';
      ids: string[];
      pressed: string;
      starts: Map<string, Point>;
      startClient: Point;
      offset: Point;
      target: DragTarget;
      /** The offset with the guide shift, as last drawn. */
      shown?: Point;
      /** Set on release: the offset catches up with the pointer at once. */
      final?: boolean;
    }
  | { kind: 'resize'; id: string; start: { w: number; h: number }; startClient: Point; size?: { w: number; h: number } }
  | { kind: 'connect'; source: string | null; start: Point; startClient: Point }
  | { kind: 'edgeEnd'; edge: string; which: 'src' | 'tgt' }
  | { kind: 'bend'; edge: string; straightMid: Point; moved?: boolean; curve?: Point }
  | { kind: 'tile'; type: string; startClient: Point; active: boolean }
  | { kind: 'restore'; item: WallItem; startClient: Point; grab: Point; size: { w: number; h: number }; active: boolean };

type DragTarget = { kind: 'none' } | { kind: 'trash' } | { kind: 'column'; id: string; index: number; lineY: number };

interface Preview {
  offset?: Point;
  guide?: { vx: number | null; hy: number | null };
  target?: DragTarget;
  size?: { id: string; w: number; h: number };
  rect?: Box;
  connect?: { from: End; to: Point; target: string | null };
  edge?: { id: string; which: 'src' | 'tgt' | 'mid'; point?: Point; curve?: Point | undefined };
  ghost?: { type: string; item?: WallItem; client: Point; overPanel: boolean; size?: { w: number; h: number }; grab?: Point };
}

const inTextField = (el: EventTarget | null) => {
  const t = el as HTMLElement | null;
  if (!t || !t.tagName) return false;
  return t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.isContentEditable;
};

const clampToWindow = (p: Point): Point => ({
  x: Math.min(window.innerWidth - WINDOW_INSET, Math.max(WINDOW_INSET, p.x)),
  y: Math.min(window.innerHeight - WINDOW_INSET, Math.max(WINDOW_INSET, p.y)),
});

const rectOf = (el: Element | null) => el?.getBoundingClientRect() ?? null;
const near = (r: DOMRect | null, p: Point, reach: number) =>
  !!r && p.x >= r.left - reach && p.x <= r.right + reach && p.y >= r.top - reach && p.y <= r.bottom + reach;

export function WallCanvas({ projectId, companyId, canEdit, projectName }: WallCanvasProps) {
  const client = backend();
  const queryClient = useQueryClient();
  const frame = useFrame();
  const { toast } = frame;
  const { wall, items, edges, failed } = useWallData(client, projectId, companyId);
  const store = useMemo(
    () =>
      wall ? new WallStore(client, queryClient, wall, (m) => toast(m, 'error'), addressOnOtherWalls(client, wall.company_id, wall.id)) : null,
    // One store per wall.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [wall?.id],
  );

  const scene = useMemo(() => buildScene(items ?? []), [items]);
  const trashedItems = useMemo(() => (items ?? []).filter(isTrashed), [items]);

  // View state ------------------------------------------------------------------------------
  const [zoom, setZoom] = useState(ZOOM_BASE);
  const [percent, setPercent] = useState<string | null>(null);
  const [guides, setGuides] = useState(false);
  const [arrowMode, setArrowMode] = useState(false);
  const [trashOpen, setTrashOpen] = useState(false);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [selectedEdge, setSelectedEdge] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [editor, setEditor] = useState<LiveEditor>(null);
  const [preview, setPreview] = useState<Preview>({});
  const [focusAsked, setFocused] = useState(false);
  const focused = focusAsked && frame.focus !== null;
  const [previews, setPreviews] = useState<Record<string, string>>({});
  const [, setScrollTick] = useState(0);

  const viewport = useRef<HTMLDivElement | null>(null);
  const panel = useRef<HTMLDivElement | null>(null);
  const trashButton = useRef<HTMLButtonElement | null>(null);
  const trashPanel = useRef<HTMLDivElement | null>(null);
  const gesture = useRef<Gesture | null>(null);
  const scroll = useRef<Point>({ x: 0, y: 0 });
  const pendingScroll = useRef<Point | null>(null);
  const initialDone = useRef(false);
  const spaceHeld = useRef(false);
  const undoStack = useRef<UndoStep[]>([]);
  const clock = useRef(0);
  const visit = useRef({ created: new Map<string, number>(), restored: new Map<string, number>() });
  const wheel = useRef(new WheelZoom());
  const wheelPoint = useRef<Point>({ x: 0, y: 0 });
  const wheelFrame = useRef<number | null>(null);
  const percentTimer = useRef<number | null>(null);
  const markerId = useId().replace(/:/g, '');

  const canvasBoxes = useMemo(() => scene.canvas.map((i) => scene.boxes.get(i.id)!), [scene]);
  const world = useMemo(() => worldRect(canvasBoxes), [canvasBoxes]);
  const origin = useRef<Point>({ x: world.x, y: world.y });

  // Everything the window-level handlers read, fresh on every render.
  const live = useRef({ scene, zoom, world, selection, canEdit, guides, arrowMode, editing, selectedEdge, trashOpen, edges, store, preview });
  live.current = { scene, zoom, world, selection, canEdit, guides, arrowMode, editing, selectedEdge, trashOpen, edges, store, preview };

  const viewportPoint = (client: Point): Point => {
    const r = viewport.current!.getBoundingClientRect();
    return { x: client.x - r.left, y: client.y - r.top };
  };
  const worldAt = useCallback((client: Point): Point => {
    const el = viewport.current;
    if (!el) return { x: 0, y: 0 };
    const r = el.getBoundingClientRect();
    const { zoom: z, world: w } = live.current;
    return toWorld({ x: client.x - r.left, y: client.y - r.top }, { x: el.scrollLeft, y: el.scrollTop }, z, w);
  }, []);
  const viewportCentre = useCallback((): Point => {
    const el = viewport.current;
    if (!el) return centreOf(DEFAULT_AREA);
    const r = el.getBoundingClientRect();
    return worldAt({ x: r.left + r.width / 2, y: r.top + r.height / 2 });
  }, [worldAt]);

  // Keep the view still when the world rectangle grows or shrinks.
  useLayoutEffect(() => {
    const el = viewport.current;
    const dx = (origin.current.x - world.x) * zoom;
    const dy = (origin.current.y - world.y) * zoom;
    origin.current = { x: world.x, y: world.y };
    if (el && (dx || dy) && initialDone.current) {
      el.scrollLeft += dx;
      el.scrollTop += dy;
    }
  }, [world.x, world.y, zoom]);

  useLayoutEffect(() => {
    const el = viewport.current;
    if (el && pendingScroll.current) {
      el.scrollLeft = pendingScroll.current.x;
      el.scrollTop = pendingScroll.current.y;
      scroll.current = pendingScroll.current;
      pendingScroll.current = null;
    }
  });

  const showPercent = (z: number) => {
    setPercent(zoomPercent(z));
    if (percentTimer.current) window.clearTimeout(percentTimer.current);
    percentTimer.current = window.setTimeout(() => setPercent(null), 1000);
  };

  const applyZoom = useCallback((next: number, anchor?: Point) => {
    const el = viewport.current;
    const current = live.current.zoom;
    if (!el || next === current) return;
    const at = anchor ?? { x: el.clientWidth / 2, y: el.clientHeight / 2 };
    pendingScroll.current = scrollAround(at, { x: el.scrollLeft, y: el.scrollTop }, current, next);
    live.current.zoom = next;
    setZoom(next);
    showPercent(next);
  }, []);

  const centreOn = useCallback((point: Point, z: number) => {
    const el = viewport.current;
    if (!el) return;
    pendingScroll.current = scrollToCentre(point, z, live.current.world, { w: el.clientWidth, h: el.clientHeight });
  }, []);

  // Initial view: the items' middle, or the default area's, once per visit.
  useLayoutEffect(() => {
    if (initialDone.current || !items || !viewport.current) return;
    const box = boundsOf(canvasBoxes);
    centreOn(box ? centreOf(box) : centreOf(DEFAULT_AREA), zoom);
    initialDone.current = true;
    setScrollTick((t) => t + 1);
  }, [items, canvasBoxes, centreOn, zoom]);

  // Mod+wheel zooms around the pointer, gathered per frame; the page itself never zooms.
  useEffect(() => {
    const el = viewport.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      e.preventDefault();
      wheel.current.add(e.deltaY, performance.now());
      wheelPoint.current = viewportPoint({ x: e.clientX, y: e.clientY });
      if (wheelFrame.current === null) {
        wheelFrame.current = requestAnimationFrame(() => {
          wheelFrame.current = null;
          const factor = wheel.current.take();
          if (factor) applyZoom(stepZoom(live.current.zoom, factor), wheelPoint.current);
        });
      }
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  });

  // Undo ------------------------------------------------------------------------------------
  const tick = () => ++clock.current;
  const recordStep = useCallback(() => {
    const list = live.current.store?.list() ?? [];
    undoStack.current = pushStep(undoStack.current, { items: list.filter((i) => !isTrashed(i)), at: tick() });
  }, []);
  const createItems = useCallback(async (fields: NewItem[]) => {
    const s = live.current.store;
    if (!s) return [];
    const made = await s.createItems(fields);
    made.forEach((i) => visit.current.created.set(i.id, ++clock.current));
    return made;
  }, []);

  const undo = useCallback(async () => {
    const s = live.current.store;
    const step = undoStack.current.at(-1);
    if (!s || !step) return;
    undoStack.current = undoStack.current.slice(0, -1);
    setSelection(new Set());
    setEditing(null);
    const plan = planUndo(step, s.list(), visit.current);
    for (const id of plan.remove) await s.deleteItem(id);
    for (const id of plan.retrash) await s.trashItem(id);
    for (const r of plan.restore) void s.updateItem(r.id, r.patch);
    for (const u of plan.update) void s.updateItem(u.id, u.patch);
    // Columns first, so that re-made held items point at the re-made column.
    const newIds = new Map<string, string>();
    const order = [...plan.create].sort((a, b) => Number(b.type === 'columna') - Number(a.type === 'columna'));
    for (const c of order) {
      const { from, ...fields } = c;
      const parent = fields.parent_id ? (newIds.get(fields.parent_id) ?? (s.list().some((i) => i.id === fields.parent_id) ? fields.parent_id : null)) : null;
      const [made] = await createItems([{ ...fields, parent_id: parent }]);
      if (made) newIds.set(from, made.id);
    }
  }, [createItems]);

  // Item actions ------------------------------------------------------------------------------
  const update = useCallback((id: string, patch: ItemPatch) => void live.current.store?.updateItem(id, patch), []);

  const trash = useCallback(async (ids: Iterable<string>) => {
    const s = live.current.store;
    if (!s) return;
    for (const id of ids) await s.trashItem(id);
  }, []);

  const uploader = useCallback(
    async (file: File) => (await uploadImage({ file, folder: `projects/${projectId}/wall`, companyId, projectId, kind: 'wall', compress: WALL_IMAGES })).publicUrl,
    [companyId, projectId],
  );

  const addImage = useCallback(
    async (file: File, at: Point) => {
      recordStep();
      const k = kindOf('imagen');
      const [item] = await createItems([
        { type: 'imagen', x: at.x - k.w / 2, y: at.y - k.h / 2, w: k.w, h: k.h, z: live.current.scene.maxZ + 1, parent_id: null, position: 0, content: { url: null } },
      ]);
      if (!item) return;
      const local = URL.createObjectURL(file);
      setPreviews((p) => ({ ...p, [item.id]: local }));
      setSelection(new Set([item.id]));
      try {
        const url = await uploader(file);
        update(item.id, { content: { url } });
      } catch (e) {
        console.error(e);
        toast(e instanceof Error && e.message ? e.message : 'No se pudo subir la imagen.', 'error');
      } finally {
        setPreviews((p) => {
          const next = { ...p };
          delete next[item.id];
          return next;
        });
        URL.revokeObjectURL(local);
      }
    },
    [createItems, recordStep, toast, update, uploader],
  );

  const duplicate = useCallback(
    async (item: WallItem) => {
      recordStep();
      const { type, x, y, w, h, content, position, locked } = item;
      const [copy] = await createItems([{ type, x: x + 28, y: y + 28, w, h, content, position, locked, parent_id: null, z: live.current.scene.maxZ + 1 }]);
      if (!copy || type !== 'columna') return;
      const held = live.current.scene.held.get(item.id) ?? [];
      await createItems(held.map((i) => ({ type: i.type, x: i.x, y: i.y, w: i.w, h: i.h, z: i.z, content: i.content, locked: i.locked, parent_id: copy.id, position: i.position })));
    },
    [createItems, recordStep],
  );

  // Focus mode --------------------------------------------------------------------------------
  const toggleFocus = () => {
    if (focused) {
      frame.exitFocus();
      setFocused(false);
    } else {
      frame.enterFocus(projectName, 'Muro');
      setFocused(true);
    }
  };
  // Entering or leaving focus mode draws the canvas into another element: it keeps the scroll.
  const attachViewport = useCallback((el: HTMLDivElement | null) => {
    viewport.current = el;
    if (el && initialDone.current) {
      el.scrollLeft = scroll.current.x;
      el.scrollTop = scroll.current.y;
    }
  }, []);
  const exitFocus = frame.exitFocus;
  const focusedRef = useRef(focused);
  focusedRef.current = focused;
  useEffect(() => () => {
    if (focusedRef.current) exitFocus();
  }, [exitFocus]);

  // Gestures ----------------------------------------------------------------------------------
  const candidates = useCallback(() => {
    const sc = live.current.scene;
    return [...sc.boxes.entries()]
      .filter(([id]) => !sc.hiddenIds.has(id))
      .map(([id, box]) => ({ id, box, z: sc.byId.get(id)?.z ?? 0, held: sc.heldIds.has(id) }));
  }, []);

  const frameRequest = useRef<number | null>(null);
  const lastMove = useRef<PointerEvent | null>(null);
  // The window listeners stay the same functions for a gesture's life; they call the latest handlers.
  const listeners = useRef<{ move: (e: PointerEvent) => void; up: (e: PointerEvent) => void }>({ move: () => {}, up: () => {} });
  const onWindowMove = useCallback((e: PointerEvent) => listeners.current.move(e), []);
  const onWindowUp = useCallback((e: PointerEvent) => listeners.current.up(e), []);

  const onMove = useCallback(
    (e: PointerEvent) => {
      const g = gesture.current;
      if (!g) return;
      const client = clampToWindow({ x: e.clientX, y: e.clientY });
      const { zoom: z, scene: sc } = live.current;
      switch (g.kind) {
        case 'pan': {
          const el = viewport.current!;
          el.scrollLeft = g.scroll.x - (e.clientX - g.start.x);
          el.scrollTop = g.scroll.y - (e.clientY - g.start.y);
          return;
        }
        case 'rect': {
          const p = worldAt(client);
          if (!g.moved && Math.hypot(client.x - g.startClient.x, client.y - g.startClient.y) <= 3) return;
          g.moved = true;
          setPreview({ rect: rectFrom(g.start, p) });
          return;
        }
        case 'press': {
          if (Math.hypot(client.x - g.startClient.x, client.y - g.startClient.y) < DRAG_START) return;
          recordStep();
          const ids = g.wasSelected ? [...live.current.selection] : [g.id];
          if (!g.wasSelected) setSelection(new Set([g.id]));
          const starts = new Map(ids.map((id) => [id, { x: sc.boxes.get(id)?.x ?? 0, y: sc.boxes.get(id)?.y ?? 0 }]));
          gesture.current = { kind: 'drag', ids, pressed: g.id, starts, startClient: g.startClient, offset: { x: 0, y: 0 }, target: { kind: 'none' } };
          setEditing(null);
          return listeners.current.move(e);
        }
        case 'drag': {
          // The offset follows the pointer at most 200 screen pixels per frame.
          const want = { x: (client.x - g.startClient.x) / z, y: (client.y - g.startClient.y) / z };
          const step = g.final ? Infinity : MAX_STEP / z;
          g.offset = {
            x: g.offset.x + Math.max(-step, Math.min(step, want.x - g.offset.x)),
            y: g.offset.y + Math.max(-step, Math.min(step, want.y - g.offset.y)),
          };
          const pressed = sc.byId.get(g.pressed)!;
          const start = g.starts.get(g.pressed)!;
          let guide: Preview['guide'] = { vx: null, hy: null };
          let shift = { x: 0, y: 0 };
          if (live.current.guides) {
            const moving = { x: start.x + g.offset.x, y: start.y + g.offset.y, w: pressed.w, h: pressed.h };
            const others = sc.canvas.filter((i) => !g.ids.includes(i.id)).map((i) => sc.boxes.get(i.id)!);
            const m = matchGuides(moving, others, z);
            shift = { x: m.dx, y: m.dy };
            guide = { vx: m.vx, hy: m.hy };
          }
          const p = worldAt(client);
          let target: DragTarget = { kind: 'none' };
          if (near(rectOf(trashButton.current), client, TRASH_REACH) || (live.current.trashOpen && near(rectOf(trashPanel.current), client, 0))) {
            target = { kind: 'trash' };
          } else if (g.ids.length === 1 && pressed.type !== 'columna') {
            const column = [...sc.canvas]
              .reverse()
              .find((c) => c.type === 'columna' && c.content.collapsed !== true && !g.ids.includes(c.id) && contains(sc.boxes.get(c.id)!, p) && p.y > c.y + COLUMN_HEADER);
            if (column) {
              const held = (sc.held.get(column.id) ?? []).filter((i) => i.id !== g.pressed);
              const boxes = held.map((i) => sc.boxes.get(i.id)!);
              const index = insertionIndex(boxes.map((b) => b.y + b.h / 2), p.y);
              const lineY = index < boxes.length ? boxes[index].y - 4 : boxes.length ? boxes[boxes.length - 1].y + boxes[boxes.length - 1].h + 4 : column.y + COLUMN_HEADER;
              target = { kind: 'column', id: column.id, index, lineY };
            }
          }
          g.target = target;
          g.shown = { x: g.offset.x + shift.x, y: g.offset.y + shift.y };
          setPreview({ offset: g.shown, guide, target });
          return;
        }
        case 'resize': {
          const item = sc.byId.get(g.id)!;
          const size = resizedSize(resizeModeOf(item.type, item.content), g.start, { x: (client.x - g.startClient.x) / z, y: (client.y - g.startClient.y) / z });
          g.size = size;
          setPreview({ size: { id: g.id, ...size } });
          return;
        }
        case 'connect': {
          const p = worldAt(client);
          const from: End = g.source ? { box: sc.boxes.get(g.source)! } : { point: g.start };
          setPreview({ connect: { from, to: p, target: pickTarget(p, candidates(), g.source) } });
          return;
        }
        case 'edgeEnd':
          setPreview({ edge: { id: g.edge, which: g.which, point: worldAt(client) } });
          return;
        case 'bend':
          g.moved = true;
          g.curve = bendFor(worldAt(client), g.straightMid, z);
          setPreview({ edge: { id: g.edge, which: 'mid', curve: g.curve } });
          return;
        case 'tile':
        case 'restore': {
          if (!g.active && Math.hypot(client.x - g.startClient.x, client.y - g.startClient.y) <= DRAG_START) return;
          g.active = true;
          const overPanel = near(rectOf(panel.current), client, 0) || (g.kind === 'restore' && near(rectOf(trashPanel.current), client, 0));
          setPreview({
            ghost: g.kind === 'tile'
              ? { type: g.type, client, overPanel }
              : { type: g.item.type, item: g.item, client, overPanel, size: g.size, grab: g.grab },
          });
          return;
        }
      }
    },
    [candidates, recordStep, worldAt],
  );

  const onFrameMove = useCallback(
    (e: PointerEvent) => {
      lastMove.current = e;
      if (frameRequest.current !== null) return;
      frameRequest.current = requestAnimationFrame(() => {
        frameRequest.current = null;
        if (lastMove.current) onMove(lastMove.current);
      });
    },
    [onMove],
  );

  const finish = useCallback(
    async (e: PointerEvent) => {
      if (frameRequest.current !== null) {
        cancelAnimationFrame(frameRequest.current);
        frameRequest.current = null;
      }
      const active = gesture.current;
      if (active?.kind === 'drag') active.final = true;
      if (active && (active.kind === 'drag' || active.kind === 'resize' || active.kind === 'bend')) onMove(e);
      const g = gesture.current;
      gesture.current = null;
      window.removeEventListener('pointermove', onWindowMove);
      window.removeEventListener('pointerup', onWindowUp);
      setPreview({});
      const { scene: sc, store: s, edges: es } = live.current;
      if (!g || !s) return;
      const client = clampToWindow({ x: e.clientX, y: e.clientY });
      switch (g.kind) {
        case 'rect': {
          if (!g.moved) {
            if (g.base.size === 0) setSelection(new Set());
            return;
          }
          const box = rectFrom(g.start, worldAt(client));
          const hit = sc.canvas.filter((i) => intersects(sc.boxes.get(i.id)!, box)).map((i) => i.id);
          if (hit.length) return setSelection(new Set([...g.base, ...hit]));
          const edge = (es ?? []).find((edge) => {
            const path = pathOf(edge, sc);
            return path && [path.start, path.mid, path.end].some((pt) => contains(box, pt));
          });
          if (edge) setSelectedEdge(edge.id);
          return;
        }
        case 'press': {
          const item = sc.byId.get(g.id);
          if (g.shift) {
            setSelection((sel) => {
              const next = new Set(sel);
              if (next.has(g.id)) next.delete(g.id);
              else next.add(g.id);
              return next;
            });
            return;
          }
          setSelection(new Set([g.id]));
          if (g.wasSelected && item && EDITABLE_KINDS.has(item.type)) setEditing(g.id);
          return;
        }
        case 'drag': {
          const offset = g.shown ?? g.offset;
          const target = g.target;
          setSelection(new Set());
          if (target.kind === 'trash') return void trash(g.ids);
          if (target.kind === 'column') {
            const held = sc.held.get(target.id) ?? [];
            const place = placeInColumn(held, g.pressed, target.index);
            const z = sc.maxZ + 1;
            update(g.pressed, { parent_id: target.id, position: place.position, z });
            for (const r of place.renumbered ?? []) if (r.id !== g.pressed) update(r.id, { position: r.position });
            return;
          }
          let z = sc.maxZ;
          for (const id of g.ids) {
            const start = g.starts.get(id)!;
            update(id, { parent_id: null, x: start.x + offset.x, y: start.y + offset.y, z: ++z });
          }
          return;
        }
        case 'resize': {
          const size = g.size;
          if (!size) return;
          const item = sc.byId.get(g.id);
          update(g.id, resizeModeOf(item?.type ?? '', item?.content ?? {}) === 'width' ? { w: size.w } : { w: size.w, h: size.h });
          return;
        }
        case 'connect': {
          const p = worldAt(client);
          const target = pickTarget(p, candidates(), g.source);
          setArrowMode(false);
          if (!target && Math.hypot(client.x - g.startClient.x, client.y - g.startClient.y) <= 3) return;
          const style: WallEdge['style'] = {};
          if (!g.source) style.src = g.start;
          if (!target) style.tgt = p;
          void s.createEdge({ source_item: g.source, target_item: target, style });
          return;
        }
        case 'edgeEnd': {
          const edge = (es ?? []).find((x) => x.id === g.edge);
          if (!edge) return;
          const p = worldAt(client);
          const other = g.which === 'src' ? edge.target_item : edge.source_item;
          const target = pickTarget(p, candidates(), other);
          const style = { ...edge.style };
          const itemKey = g.which === 'src' ? 'source_item' : 'target_item';
          if (target) delete style[g.which];
          else style[g.which] = p;
          void s.updateEdge(edge.id, { [itemKey]: target, style });
          return;
        }
        case 'bend': {
          const edge = (es ?? []).find((x) => x.id === g.edge);
          if (!edge) return;
          const style = { ...edge.style };
          if (!g.moved) return;
          const curve = g.curve;
          if (curve) style.curve = curve;
          else delete style.curve;
          void s.updateEdge(edge.id, { style });
          return;
        }
        case 'tile': {
          if (!g.active || near(rectOf(panel.current), client, 0)) return;
          const p = worldAt(client);
          const k = kindOf(g.type);
          recordStep();
          const [item] = await createItems([
            { type: g.type, x: p.x - k.w / 2, y: p.y - k.h / 2, w: k.w, h: k.h, z: sc.maxZ + 1, parent_id: null, position: 0, content: k.content() },
          ]);
          if (item) {
            setSelection(new Set([item.id]));
            if (item.type === 'documento') setEditing(item.id);
          }
          return;
        }
        case 'restore': {
          if (!g.active || near(rectOf(panel.current), client, 0) || near(rectOf(trashPanel.current), client, 0)) return;
          const p = worldAt(client);
          const { item } = g;
          const content = { ...item.content, trashed: false };
          visit.current.restored.set(item.id, tick());
          update(item.id, {
            parent_id: null,
            content,
            x: p.x - g.grab.x,
            y: p.y - g.grab.y,
            w: g.size.w,
            h: Math.max(g.size.h, item.h),
            z: sc.maxZ + 1,
          });
          for (const h of heldBy(s.list(), item.id)) if (isTrashed(h)) update(h.id, { content: { ...h.content, trashed: false } });
          setSelection(new Set([item.id]));
          return;
        }
      }
    },
    [candidates, createItems, onMove, onWindowMove, onWindowUp, recordStep, trash, update, worldAt],
  );
  listeners.current = { move: onFrameMove, up: (e) => void finish(e) };

  const begin = (g: Gesture) => {
    gesture.current = g;
    window.addEventListener('pointermove', onWindowMove);
    window.addEventListener('pointerup', onWindowUp);
  };
  useEffect(
    () => () => {
      window.removeEventListener('pointermove', onWindowMove);
      window.removeEventListener('pointerup', onWindowUp);
    },
    [onWindowMove, onWindowUp],
  );

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    const t = e.target as HTMLElement;
    const client = { x: e.clientX, y: e.clientY };
    const el = viewport.current!;
    if (e.button === 1 || (e.button === 0 && spaceHeld.current)) {
      e.preventDefault();
      return begin({ kind: 'pan', start: client, scroll: { x: el.scrollLeft, y: el.scrollTop } });
    }
    if (e.button !== 0) return;
    const world = worldAt(client);
    const handle = t.closest<HTMLElement>('[data-handle]');
    const edgeEl = t.closest<HTMLElement>('[data-edge-id]');
    const itemEl = t.closest<HTMLElement>('[data-item-id]');
    const itemId = itemEl?.dataset.itemId ?? null;
    if (editing && itemId === editing) return;
    if (editing) setEditing(null);

    if (canEdit && arrowMode) {
      e.preventDefault();
      return begin({ kind: 'connect', source: itemId, start: world, startClient: client });
    }
    if (canEdit && handle) {
      e.preventDefault();
      e.stopPropagation();
      const kind = handle.dataset.handle!;
      const id = handle.dataset.for!;
      if (kind === 'resize') {
        const item = scene.byId.get(id)!;
        recordStep();
        return begin({ kind: 'resize', id, start: { w: item.w, h: scene.boxes.get(id)?.h ?? item.h }, startClient: client });
      }
      if (kind === 'connect') return begin({ kind: 'connect', source: id, start: world, startClient: client });
      if (kind === 'src' || kind === 'tgt') return begin({ kind: 'edgeEnd', edge: id, which: kind });
      if (kind === 'mid') {
        const edge = edges?.find((x) => x.id === id);
        const path = edge && pathOf(edge, scene);
        if (path) return begin({ kind: 'bend', edge: id, straightMid: path.straightMid });
      }
      return;
    }
    if (edgeEl) {
      setSelectedEdge(edgeEl.dataset.edgeId!);
      setSelection(new Set());
      return;
    }
    const item = itemId ? scene.byId.get(itemId) : null;
    if (item && canEdit && !item.locked) {
      e.preventDefault();
      setSelectedEdge(null);
      return begin({ kind: 'press', id: item.id, startClient: client, shift: e.shiftKey, wasSelected: selection.has(item.id) });
    }
    e.preventDefault();
    (document.activeElement as HTMLElement | null)?.blur?.();
    setSelectedEdge(null);
    const base = e.shiftKey ? new Set(selection) : new Set<string>();
    if (!e.shiftKey) setSelection(new Set());
    begin({ kind: 'rect', start: world, startClient: client, base, moved: false });
  };

  const onDoubleClick = (e: ReactMouseEvent) => {
    const id = (e.target as HTMLElement).closest<HTMLElement>('[data-item-id]')?.dataset.itemId;
    const item = id ? scene.byId.get(id) : null;
    if (!item || !canEdit || item.locked) return;
    if (EDITABLE_KINDS.has(item.type)) {
      setSelection(new Set([item.id]));
      setEditing(item.id);
    }
  };

  // Keys, clipboard, drops --------------------------------------------------------------------
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const typing = inTextField(e.target);
      if (e.key === 'Escape') {
        setSelection(new Set());
        setSelectedEdge(null);
        setArrowMode(false);
        setEditing(null);
        if (gesture.current?.kind === 'connect') {
          gesture.current = null;
          setPreview({});
        }
        return;
      }
      if (typing) return;
      const { canEdit: may, selectedEdge: edge, selection: sel, editing: ed, store: s } = live.current;
      if (e.key === ' ') {
        // Space still presses a focused button or link elsewhere on the page.
        const t = e.target as HTMLElement | null;
        if (t && t !== document.body && !viewport.current?.contains(t)) return;
        spaceHeld.current = true;
        e.preventDefault();
        return;
      }
      if ((e.ctrlKey || e.metaKey) && !e.shiftKey && e.key.toLowerCase() === 'z') {
        if (!may) return;
        e.preventDefault();
        void undo();
        return;
      }
      if ((e.key === 'Delete' || e.key === 'Backspace') && may && !ed && s) {
        e.preventDefault();
        if (edge) {
          void s.deleteEdge(edge);
          setSelectedEdge(null);
        } else if (sel.size) {
          recordStep();
          void trash([...sel]);
          setSelection(new Set());
        }
      }
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.key === ' ') spaceHeld.current = false;
    };
    const onCopy = (e: ClipboardEvent) => {
      const { selection: sel, scene: sc, store: s } = live.current;
      if (inTextField(document.activeElement) || !s || sel.size === 0) return;
      // Text the user selected on the page copies as text.
      if (window.getSelection()?.isCollapsed === false) return;
      const chosen = [...sel].map((id) => sc.byId.get(id)).filter((i): i is WallItem => !!i);
      if (!chosen.length) return;
      e.preventDefault();
      e.clipboardData?.setData('text/plain', encodeClipboard(s.wall.id, chosen));
    };
    const onPaste = (e: ClipboardEvent) => {
      const { canEdit: may, store: s, scene: sc } = live.current;
      if (!may || !s || inTextField(document.activeElement)) return;
      const data = e.clipboardData;
      if (!data) return;
      const text = data.getData('text/plain');
      const centre = viewportCentre();
      const pasted = parsePaste(text, { wallId: s.wall.id, centre, maxZ: sc.maxZ });
      const image = [...data.files].find((f) => f.type.startsWith('image/'));
      e.preventDefault();
      if (pasted.kind === 'items') {
        recordStep();
        void createItems(pasted.items).then((made) => setSelection(new Set(made.map((i) => i.id))));
      } else if (image) {
        void addImage(image, centre);
      } else if (pasted.kind === 'note') {
        recordStep();
        const k = kindOf('nota');
        void createItems([
          { type: 'nota', x: centre.x - k.w / 2, y: centre.y - k.h / 2, w: k.w, h: k.h, z: sc.maxZ + 1, parent_id: null, position: 0, content: { html: pasted.html } },
        ]).then((made) => setSelection(new Set(made.map((i) => i.id))));
      } else if (pasted.kind === 'tooBig') {
        toast(TOO_BIG, 'error');
      }
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    document.addEventListener('copy', onCopy);
    document.addEventListener('paste', onPaste);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
      document.removeEventListener('copy', onCopy);
      document.removeEventListener('paste', onPaste);
    };
  }, [addImage, createItems, recordStep, toast, trash, undo, viewportCentre]);

  // A press outside the trash panel (other than on its button) closes it.
  useEffect(() => {
    if (!trashOpen) return;
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (trashPanel.current?.contains(t) || trashButton.current?.contains(t)) return;
      setTrashOpen(false);
    };
    window.addEventListener('pointerdown', onDown);
    return () => window.removeEventListener('pointerdown', onDown);
  }, [trashOpen]);

  const onDrop = (e: ReactDragEvent) => {
    if (!canEdit) return;
    e.preventDefault();
    const file = [...e.dataTransfer.files].find((f) => f.type.startsWith('image/'));
    if (file) void addImage(file, worldAt({ x: e.clientX, y: e.clientY }));
  };

  // Drawing -----------------------------------------------------------------------------------
  const dragging = gesture.current?.kind === 'drag' ? gesture.current : null;
  const draggedIds = new Set(dragging?.ids ?? []);
  const offset = preview.offset ?? { x: 0, y: 0 };

  const shownBox = (id: string): Box | undefined => {
    const box = scene.boxes.get(id);
    if (!box) return undefined;
    if (draggedIds.has(id) && dragging) {
      const start = dragging.starts.get(id)!;
      const item = scene.byId.get(id)!;
      return { x: start.x + offset.x, y: start.y + offset.y, w: item.w, h: item.parent_id && scene.heldIds.has(id) ? item.h : box.h };
    }
    if (preview.size?.id === id) return { ...box, w: preview.size.w, h: preview.size.h };
    return box;
  };

  const selectedOne = selection.size === 1 ? scene.byId.get([...selection][0]) ?? null : null;
  const toolbarItem = canEdit && selectedOne && !dragging && !arrowMode ? selectedOne : null;
  const toolbarRect = (() => {
    if (!toolbarItem || !viewport.current) return null;
    const box = shownBox(toolbarItem.id);
    if (!box) return null;
    const r = viewport.current.getBoundingClientRect();
    const el = viewport.current;
    return {
      left: r.left + (box.x - world.x) * zoom - el.scrollLeft,
      top: r.top + (box.y - world.y) * zoom - el.scrollTop,
      width: box.w * zoom,
      height: box.h * zoom,
    };
  })();

  const listedTrash = trashedItems.filter((i) => !(i.parent_id && trashedItems.some((p) => p.id === i.parent_id && p.type === 'columna')));

  const renderBody = (item: WallItem, compact: boolean) => {
    const renderer = rendererFor(item.type);
    const Body = renderer.Body;
    const selected = selection.has(item.id);
    const colours = cardColours(item.content.bg);
    return (
      <Body
        item={item}
        readOnly={!canEdit || compact}
        selected={selected}
        editing={renderer.editingFollowsSelection ? selected : editing === item.id}
        lifting={draggedIds.has(item.id)}
        zoom={zoom}
        colours={colours}
        onContentChange={(content: ItemContent) => update(item.id, { content })}
        onBeginEdit={() => setEditing(item.id)}
        onEndEdit={() => setEditing((cur) => (cur === item.id ? null : cur))}
        onEditorReady={(ed) => setEditor(ed)}
        uploadImage={uploader}
        localPreview={previews[item.id] ?? null}
      />
    );
  };

  const cardStyle = (item: WallItem, box: Box, z: number): CSSProperties => {
    const colours = cardColours(item.content.bg);
    const transparentTitle = item.type === 'titulo' && item.content.bgMode !== 'color';
    const bare = transparentTitle || item.type === 'documento' || item.type === 'color';
    return {
      left: box.x - world.x,
      top: box.y - world.y,
      width: box.w,
      minHeight: box.h,
      height: item.type === 'imagen' || item.type === 'color' || preview.size?.id === item.id ? box.h : undefined,
      zIndex: z,
      background: bare ? 'transparent' : typeof item.content.bg === 'string' && (item.type !== 'titulo' || !transparentTitle) ? item.content.bg : undefined,
      color: colours?.text,
      borderColor: colours?.border,
    };
  };

  const targeted = (id: string) => preview.connect?.target === id;

  const renderItem = (item: WallItem, index: number) => {
    const box = shownBox(item.id)!;
    const selected = selection.has(item.id);
    const lifted = draggedIds.has(item.id);
    const transparentTitle = item.type === 'titulo' && item.content.bgMode !== 'color';
    const bare = transparentTitle || item.type === 'documento' || item.type === 'color';
    const resizable = canEdit && !item.locked && editing !== item.id && !arrowMode && resizeModeOf(item.type, item.content) !== 'none';
    const isColumn = item.type === 'columna';
    const held = isColumn ? scene.held.get(item.id) ?? [] : [];
    const collapsed = item.content.collapsed === true;
    const target = preview.target?.kind === 'column' && preview.target.id === item.id ? preview.target : null;
    return (
      <div
        key={item.id}
        data-item-id={item.id}
        data-testid="wall-item"
        data-type={item.type}
        data-selected={selected || undefined}
        role="group"
        aria-label={kindOf(item.type).label}
        className={clsx(
          'group absolute rounded-[2px]',
          !bare && 'border border-line bg-panel shadow-md',
          bare && 'border border-transparent',
          (selected || targeted(item.id)) && '!border-2 !border-brand',
          lifted && 'opacity-90 shadow-xl',
          canEdit && !item.locked && 'cursor-pointer',
        )}
        style={cardStyle(item, box, lifted ? 100000 + index : index + 1)}
      >
        {isColumn ? (
          <ColumnCard
            item={item}
            held={held}
            collapsed={collapsed}
            canEdit={canEdit}
            editing={editing === item.id}
            onTitle={(title) => update(item.id, { content: { ...item.content, title } })}
            onEndEdit={() => setEditing(null)}
            onToggle={() => update(item.id, { content: { ...item.content, collapsed: !collapsed } })}
            renderHeld={(h) => {
              const hb = scene.boxes.get(h.id)!;
              if (draggedIds.has(h.id)) {
                return <div key={h.id} className="rounded-sm border border-dashed border-line" style={{ height: hb.h }} />;
              }
              return (
                <div
                  key={h.id}
                  data-item-id={h.id}
                  data-testid="wall-held"
                  data-selected={selection.has(h.id) || undefined}
                  className={clsx(
                    'overflow-hidden rounded-sm border border-line bg-panel',
                    (selection.has(h.id) || targeted(h.id)) && '!border-2 !border-brand',
                  )}
                  style={{ height: hb.h }}
                >
                  {renderBody(h, true)}
                </div>
              );
            }}
            insertAt={target ? target.index : null}
          />
        ) : (
          renderBody(item, false)
        )}
        {resizable && (
          <span
            data-handle="resize"
            data-for={item.id}
            title="Redimensionar"
            className={clsx('absolute -bottom-1.5 -right-1.5 h-3 w-3 cursor-nwse-resize rounded-sm border border-brand bg-panel', selected ? 'block' : 'hidden group-hover:block')}
          />
        )}
        {canEdit && selected && !arrowMode && (
          <span
            data-handle="connect"
            data-for={item.id}
            title="Conectar"
            className={clsx(
              'absolute h-3.5 w-3.5 cursor-crosshair rounded-full border-2 border-brand bg-panel',
              item.type === 'documento' ? '-top-2 left-1/2 -translate-x-1/2' : '-right-2 -top-2',
            )}
          />
        )}
      </div>
    );
  };

  const endFor = (id: string | null, point: Point | undefined, override?: Point): End | null => {
    if (override) return { point: override };
    if (id) {
      const item = scene.byId.get(id);
      const box = shownBox(id);
      if (!item || !box || scene.hiddenIds.has(id)) return null;
      return { box: item.type === 'documento' ? documentArrowBox(box) : box };
    }
    return point ? { point } : null;
  };

  const arrows = (edges ?? [])
    .filter((edge) => edge.style?.trashed !== true)
    .map((edge) => {
      const pe = preview.edge?.id === edge.id ? preview.edge : null;
      const src = endFor(pe?.which === 'src' ? null : edge.source_item, edge.style?.src, pe?.which === 'src' ? pe.point : undefined);
      const tgt = endFor(pe?.which === 'tgt' ? null : edge.target_item, edge.style?.tgt, pe?.which === 'tgt' ? pe.point : undefined);
      if (!src || !tgt) return null;
      const curve = pe?.which === 'mid' ? pe.curve : edge.style?.curve;
      const front = [edge.source_item, edge.target_item].some((id) => id && scene.heldIds.has(id));
      return { edge, path: arrowPath(src, tgt, curve), front };
    })
    .filter((a): a is NonNullable<typeof a> => !!a);

  const arrowLayer = (front: boolean) => (
    <svg
      className="pointer-events-none absolute left-0 top-0 overflow-visible"
      width={world.w}
      height={world.h}
      style={{ zIndex: front ? 200000 : 0 }}
      aria-hidden
    >
      <defs>
        <marker id={`${markerId}-a${front ? 'f' : 'b'}`} viewBox="0 0 10 10" refX="8" refY="5" markerWidth="6" markerHeight="6" orient="auto-start-reverse">
          <path d="M0,0 L10,5 L0,10 z" fill="var(--color-muted)" />
        </marker>
        <marker id={`${markerId}-s${front ? 'f' : 'b'}`} viewBox="0 0 10 10" refX="8" refY="5" markerWidth="6" markerHeight="6" orient="auto-start-reverse">
          <path d="M0,0 L10,5 L0,10 z" fill="var(--color-brand)" />
        </marker>
      </defs>
      <g transform={`translate(${-world.x} ${-world.y})`}>
        {arrows
          .filter((a) => a.front === front)
          .map(({ edge, path }) => {
            const selected = selectedEdge === edge.id;
            const d = quadPathText(path.start, path.control, path.end);
            return (
              <g key={edge.id} data-edge-id={edge.id} data-testid="wall-arrow">
                {selected && (
                  <path d={quadPathText(path.from, path.curveControl, path.to)} fill="none" stroke="var(--color-muted)" strokeOpacity={0.5} strokeDasharray="2 4" vectorEffect="non-scaling-stroke" />
                )}
                <path d={d} fill="none" stroke="transparent" strokeWidth={18} vectorEffect="non-scaling-stroke" className="pointer-events-[stroke]" style={{ pointerEvents: 'stroke', cursor: 'pointer' }} />
                <path
                  d={d}
                  fill="none"
                  stroke={selected ? 'var(--color-brand)' : 'var(--color-muted)'}
                  strokeWidth={selected ? 2.8 : 2.2}
                  vectorEffect="non-scaling-stroke"
                  markerEnd={`url(#${markerId}-${selected ? 's' : 'a'}${front ? 'f' : 'b'})`}
                />
                {selected && canEdit && (
                  <>
                    {(['src', 'tgt'] as const).map((which) => {
                      const at = which === 'src' ? path.start : path.end;
                      return (
                        <circle key={which} data-handle={which} data-for={edge.id} cx={at.x} cy={at.y} r={6 / zoom} fill="var(--color-panel)" stroke="var(--color-brand)" strokeWidth={2 / zoom} style={{ pointerEvents: 'all', cursor: 'move' }}>
                          <title>Arrastra para conectar o soltar libre</title>
                        </circle>
                      );
                    })}
                    <circle data-handle="mid" data-for={edge.id} cx={path.mid.x} cy={path.mid.y} r={6 / zoom} fill="var(--color-brand)" style={{ pointerEvents: 'all', cursor: 'grab' }} />
                  </>
                )}
              </g>
            );
          })}
        {front && preview.connect && (() => {
          const p = arrowPath(preview.connect.from, { point: preview.connect.to }, undefined);
          return <path d={quadPathText(p.start, p.control, p.end)} fill="none" stroke="var(--color-brand)" strokeWidth={2.2} vectorEffect="non-scaling-stroke" markerEnd={`url(#${markerId}-sf)`} />;
        })()}
        {front && preview.guide?.vx != null && (
          <line x1={preview.guide.vx} x2={preview.guide.vx} y1={world.y} y2={world.y + world.h} stroke="#ec4899" strokeWidth={1} vectorEffect="non-scaling-stroke" data-testid="wall-guide" />
        )}
        {front && preview.guide?.hy != null && (
          <line y1={preview.guide.hy} y2={preview.guide.hy} x1={world.x} x2={world.x + world.w} stroke="#ec4899" strokeWidth={1} vectorEffect="non-scaling-stroke" data-testid="wall-guide" />
        )}
        {front && preview.target?.kind === 'column' && (() => {
          const col = scene.boxes.get(preview.target.id)!;
          return <line x1={col.x + 8} x2={col.x + col.w - 8} y1={preview.target.lineY} y2={preview.target.lineY} stroke="var(--color-brand)" strokeWidth={3} vectorEffect="non-scaling-stroke" data-testid="wall-insert-line" />;
        })()}
      </g>
    </svg>
  );

  const ghost = preview.ghost;
  const loaded = items !== null;
  const empty = loaded && scene.canvas.length === 0;

  const view = (
    <div className={clsx('relative h-full min-h-[480px] w-full overflow-hidden bg-surface', focused && 'h-full')} data-testid="wall">
      <ToolPanel
        canEdit={canEdit}
        arrowMode={arrowMode}
        trashOpen={trashOpen}
        trashTargeted={preview.target?.kind === 'trash'}
        onToggleArrowMode={() => setArrowMode((m) => !m)}
        onToggleTrash={() => setTrashOpen((o) => !o)}
        onTilePress={(type, e) => begin({ kind: 'tile', type, startClient: { x: e.clientX, y: e.clientY }, active: false })}
        trashButtonRef={(el) => (trashButton.current = el)}
        panelRef={(el) => (panel.current = el)}
      />
      {trashOpen && (
        <TrashPanel
          listed={listedTrash}
          heldOf={(id) => heldBy(items ?? [], id)}
          canEdit={canEdit}
          targeted={preview.target?.kind === 'trash'}
          panelRef={(el) => (trashPanel.current = el)}
          onEmpty={() => {
            const s = store;
            if (!s) return;
            void (async () => {
              for (const item of listedTrash) await s.deleteItem(item.id);
            })();
          }}
          onCardPress={(item, e) => {
            e.preventDefault();
            const r = e.currentTarget.getBoundingClientRect();
            begin({
              kind: 'restore',
              item,
              startClient: { x: e.clientX, y: e.clientY },
              grab: { x: e.clientX - r.left, y: e.clientY - r.top },
              size: { w: r.width, h: r.height },
              active: false,
            });
          }}
        />
      )}
      <div
        ref={attachViewport}
        role="application"
        aria-label="Muro"
        tabIndex={0}
        className={clsx('absolute inset-0 overflow-auto', arrowMode && 'cursor-crosshair')}
        onPointerDown={onPointerDown}
        onDoubleClick={onDoubleClick}
        onScroll={(e) => {
          scroll.current = { x: e.currentTarget.scrollLeft, y: e.currentTarget.scrollTop };
          setScrollTick((t) => t + 1);
        }}
        onDragOver={(e) => canEdit && e.preventDefault()}
        onDrop={onDrop}
        onAuxClick={(e) => e.button === 1 && e.preventDefault()}
        onMouseDown={(e) => e.button === 1 && e.preventDefault()}
      >
        <div
          className="relative"
          style={{
            width: world.w * zoom,
            height: world.h * zoom,
            backgroundImage: 'radial-gradient(circle, var(--color-line) 1px, transparent 1.2px)',
            backgroundSize: `${GRID * zoom}px ${GRID * zoom}px`,
            backgroundPosition: `${(-world.x % GRID) * zoom}px ${(-world.y % GRID) * zoom}px`,
          }}
        >
          <div className="absolute left-0 top-0 origin-top-left" style={{ width: world.w, height: world.h, transform: `scale(${zoom})` }}>
            {arrowLayer(false)}
            {scene.canvas.map(renderItem)}
            {arrowLayer(true)}
            {preview.rect && (
              <div
                className="pointer-events-none absolute border border-brand bg-brand/10"
                style={{ left: preview.rect.x - world.x, top: preview.rect.y - world.y, width: preview.rect.w, height: preview.rect.h, zIndex: 300000 }}
              />
            )}
          </div>
        </div>
      </div>
      {empty && (
        <p className="pointer-events-none absolute inset-0 flex items-center justify-center text-sm text-muted">
          {canEdit ? 'Arrastra un elemento del panel izquierdo para empezar' : 'Este muro está vacío'}
        </p>
      )}
      {failed && (
        <p role="alert" className="absolute inset-x-0 top-4 mx-auto w-fit rounded bg-panel px-3 py-2 text-sm text-danger shadow">
          No se pudo cargar el muro.
        </p>
      )}
      <Controls
        guides={guides}
        focused={focused}
        percent={percent}
        onGuides={() => setGuides((g) => !g)}
        onZoomIn={() => applyZoom(stepZoom(zoom, 1.2))}
        onZoomOut={() => applyZoom(stepZoom(zoom, 1 / 1.2))}
        onReset={() => applyZoom(ZOOM_BASE)}
        onFit={() => {
          const el = viewport.current;
          if (!el) return;
          const fit = fitView(boundsOf(canvasBoxes), { w: el.clientWidth, h: el.clientHeight }, zoom);
          live.current.zoom = fit.zoom;
          if (fit.zoom !== zoom) {
            setZoom(fit.zoom);
            showPercent(fit.zoom);
          }
          centreOn(fit.centre, fit.zoom);
          setScrollTick((t) => t + 1);
        }}
        onFocus={toggleFocus}
      />
      {toolbarItem && toolbarRect && (
        <ItemToolbar
          key={toolbarItem.id}
          item={toolbarItem}
          rect={toolbarRect}
          editor={editing === toolbarItem.id ? editor : null}
          onContent={(content) => {
            recordStep();
            update(toolbarItem.id, { content });
          }}
          onLock={() => {
            recordStep();
            update(toolbarItem.id, { locked: !toolbarItem.locked });
          }}
          onDuplicate={() => void duplicate(toolbarItem)}
          onDelete={() => {
            recordStep();
            void trash([toolbarItem.id]);
            setSelection(new Set());
          }}
        />
      )}
      {ghost && (
        <div
          className={clsx('pointer-events-none fixed z-50 rounded-[2px] border border-line bg-panel shadow-xl', ghost.overPanel && 'opacity-40')}
          style={ghostStyle(ghost, ghost.overPanel ? 1 : zoom)}
          data-testid="wall-ghost"
        >
          {ghost.item ? renderBody(ghost.item, true) : <div className="p-3 text-xs text-muted">{kindOf(ghost.type).label}</div>}
        </div>
      )}
    </div>
  );

  return focused && frame.focusArea ? createPortal(view, frame.focusArea) : view;
}

function ghostStyle(ghost: NonNullable<Preview['ghost']>, scale: number): CSSProperties {
  const k = kindOf(ghost.type);
  const size = ghost.size ?? { w: k.w, h: k.h };
  const grab = ghost.grab ?? { x: size.w / 2, y: size.h / 2 };
  return {
    left: ghost.client.x - grab.x * scale,
    top: ghost.client.y - grab.y * scale,
    width: size.w * scale,
    height: size.h * scale,
  };
}

/** An arrow's path as drawn now, or null when an end is not shown. */
function pathOf(edge: WallEdge, scene: Scene) {
  const end = (id: string | null, point: Point | undefined): End | null => {
    if (id) {
      const box = scene.boxes.get(id);
      const item = scene.byId.get(id);
      if (!box || !item || scene.hiddenIds.has(id)) return null;
      return { box: item.type === 'documento' ? documentArrowBox(box) : box };
    }
    return point ? { point } : null;
  };
  const src = end(edge.source_item, edge.style?.src);
  const tgt = end(edge.target_item, edge.style?.tgt);
  return src && tgt ? arrowPath(src, tgt, edge.style?.curve) : null;
}

interface ColumnCardProps {
  item: WallItem;
  held: WallItem[];
  collapsed: boolean;
  canEdit: boolean;
  editing: boolean;
  insertAt: number | null;
  onTitle: (title: string) => void;
  onEndEdit: () => void;
  onToggle: () => void;
  renderHeld: (item: WallItem) => ReactNode;
}

function ColumnCard({ item, held, collapsed, canEdit, editing, onTitle, onEndEdit, onToggle, renderHeld }: ColumnCardProps) {
  const title = typeof item.content.title === 'string' ? item.content.title : '';
  const count = held.length;
  return (
    <div className="flex flex-col">
      <div className="flex items-center gap-2 px-3" style={{ height: COLUMN_HEADER }}>
        {canEdit && (
          <button
            type="button"
            title={collapsed ? 'Desplegar' : 'Minimizar'}
            aria-label={collapsed ? 'Desplegar' : 'Minimizar'}
            className="rounded p-0.5 hover:bg-surface"
            onPointerDown={(e) => e.stopPropagation()}
            onClick={onToggle}
          >
            {collapsed ? <ChevronRight aria-hidden className="h-4 w-4" /> : <ChevronDown aria-hidden className="h-4 w-4" />}
          </button>
        )}
        {editing ? (
          <input
            autoFocus
            aria-label="Título de la columna"
            placeholder="Columna"
            defaultValue={title}
            className="min-w-0 flex-1 rounded border border-line bg-panel px-1 text-sm font-semibold"
            onPointerDown={(e) => e.stopPropagation()}
            onBlur={(e) => {
              onTitle(e.target.value);
              onEndEdit();
            }}
            onKeyDown={(e) => e.key === 'Enter' && (e.target as HTMLInputElement).blur()}
          />
        ) : (
          <span className="min-w-0 flex-1 truncate text-sm font-semibold">{title || 'Columna'}</span>
        )}
        <span className="shrink-0 text-xs text-muted">
          {count} {count === 1 ? 'tarjeta' : 'tarjetas'}
        </span>
      </div>
      {!collapsed && (
        <div className="flex flex-col gap-2 px-2.5 pb-2.5">
          {count === 0 ? (
            <p className="flex h-16 items-center justify-center rounded-sm border border-dashed border-line text-xs text-muted">
              Suelta elementos aquí
            </p>
          ) : (
            held.map(renderHeld)
          )}
        </div>
      )}
    </div>
  );
}
