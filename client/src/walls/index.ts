// The project wall, shown on the project page's "Muro" tab. Item renderers for further kinds
// register through `registerItemRenderer` (see registry.tsx for the contract).
export { WallCanvas, type WallCanvasProps } from './WallCanvas';
export {
  registerItemRenderer,
  rendererFor,
  type ItemRenderer,
  type ItemRendererProps,
  type ItemToolbarProps,
  type LiveEditor,
} from './registry';
export type { WallItem, WallEdge, ItemContent } from './types';
