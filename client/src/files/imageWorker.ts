// Decoding, drawing and encoding of the compression chain, off the page's thread.
import { renderSmaller, WASM_WEBP_OPTIONS, type Pixels, type Surface } from './compress';

export interface RenderRequest {
  id: number;
  file: Blob;
  side: number;
  quality: number;
  /** Test hook: the platform answers this type when asked for WebP. */
  forceType?: string;
}
export type RenderAnswer = { id: number; blob: Blob | null } | { id: number; error: string };

async function encodeWebp(pixels: Pixels, quality: number): Promise<ArrayBuffer> {
  const { default: encode } = await import('@jsquash/webp/encode');
  return encode(new ImageData(pixels.data, pixels.width, pixels.height), { ...WASM_WEBP_OPTIONS, quality });
}

function offscreen(bitmap: ImageBitmap, width: number, height: number, forceType?: string): Surface | null {
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.drawImage(bitmap, 0, 0, width, height);
  bitmap.close();
  const exportBlob = async (type: string, quality: number) => {
    const asked = type === 'image/webp' && forceType ? forceType : type;
    return canvas.convertToBlob({ type: asked, quality }).catch(() => null);
  };
  return {
    exportBlob,
    async exportDataUrl(type, quality) {
      const blob = await exportBlob(type, quality);
      if (!blob) return null;
      return new Promise<string | null>((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
        reader.onerror = () => resolve(null);
        reader.readAsDataURL(blob);
      });
    },
    pixels: () => ctx.getImageData(0, 0, width, height),
  };
}

self.onmessage = async (event: MessageEvent<RenderRequest>) => {
  const { id, file, side, quality, forceType } = event.data;
  try {
    const blob = await renderSmaller(file, side, quality, {
      decode: (f) => createImageBitmap(f),
      draw: (bitmap, w, h) => offscreen(bitmap, w, h, forceType),
      encodeWebp,
      log: (message, error) => console.warn(message, error),
    });
    self.postMessage({ id, blob } satisfies RenderAnswer);
  } catch (error) {
    self.postMessage({ id, error: error instanceof Error ? error.message : String(error) } satisfies RenderAnswer);
  }
};
