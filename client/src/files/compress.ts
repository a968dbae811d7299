// Shrinking images before they are stored. Three stages, each tried only when the one before
// could not run: the host's native encoder (desktop), the platform's own decoder and WebP export
// on an off-screen surface, and a wasm WebP encoder where the platform cannot write WebP. The
// chain never stores a result as large as the source, and never fails an upload.

export interface CompressOptions {
  maxDim?: number;
  quality?: number;
}

/** Pixels of a drawn surface, as handed to the wasm encoder. */
export interface Pixels {
  data: Uint8ClampedArray<ArrayBuffer>;
  width: number;
  height: number;
}

/** An off-screen drawing surface holding the scaled picture. */
export interface Surface {
  /** The exported bytes; their type is the platform's choice when it cannot write `type`. */
  exportBlob(type: string, quality: number): Promise<Blob | null>;
  exportDataUrl(type: string, quality: number): Promise<string | null>;
  pixels(): Pixels;
}

export interface SurfaceStages<P extends { width: number; height: number }> {
  decode(file: Blob): Promise<P>;
  /** Draws the picture at that size; null when no 2d surface can be had. */
  draw(picture: P, width: number, height: number): Surface | null;
  /** Lossy WebP of the pixels at a quality of 0–100. */
  encodeWebp(pixels: Pixels, quality: number): Promise<ArrayBuffer | Uint8Array>;
  log?(message: string, error: unknown): void;
}

export interface CompressStages {
  /** The host's encoder (desktop only): bytes, quality 0–1, longest side. */
  native?: (bytes: Uint8Array, quality: number, maxDim: number) => Promise<Uint8Array>;
  /** Stages 2 and 3, off the page's thread: the smaller bytes, or null. */
  render(file: File, maxDim: number, quality: number): Promise<Blob | null>;
  alert(text: string): void;
  log(message: string, error: unknown): void;
}

const SMALL_WEBP = 50 * 1024;

/** Any requested side above 512 becomes 2048; 512 and below stay as asked. */
export function effectiveSide(maxDim = 2048): number {
  return maxDim > 512 ? 2048 : maxDim;
}

/** The drawn size: the longer side brought down to `side`, the other in proportion. */
export function scaledSize(width: number, height: number, side: number): { width: number; height: number } {
  if (width <= side && height <= side) return { width, height };
  if (width > height) return { width: side, height: Math.round((height * side) / width) };
  return { width: Math.round((width * side) / height), height: side };
}

/** The name with its last extension replaced (or `ext` appended when it has none). */
export function withExtension(name: string, ext: string): string {
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.${ext}`;
}

const EXT_BY_TYPE: Record<string, string> = { 'image/webp': 'webp', 'image/jpeg': 'jpg', 'image/png': 'png' };

/**
 * True for a GIF with more than one frame or an animated WebP. Encoding keeps only the first
 * frame, so such files are stored as they are.
 */
export function isAnimated(bytes: Uint8Array, type: string): boolean {
  if (type === 'image/webp') {
    const tag = String.fromCharCode(...bytes.subarray(12, 16));
    return tag === 'VP8X' && bytes.length > 20 && (bytes[20] & 0x02) !== 0;
  }
  if (type === 'image/gif') {
    // Each frame is preceded by a graphic control extension (21 F9 04).
    let frames = 0;
    for (let i = 0; i + 2 < bytes.length; i++) {
      if (bytes[i] === 0x21 && bytes[i + 1] === 0xf9 && bytes[i + 2] === 0x04 && ++frames > 1) return true;
    }
  }
  return false;
}

/** The libwebp settings of the wasm stage, besides the quality. */
export const WASM_WEBP_OPTIONS = {
  target_size: 0,
  target_PSNR: 0,
  method: 4,
  sns_strength: 50,
  filter_strength: 60,
  filter_sharpness: 0,
  filter_type: 1,
  partitions: 0,
  segments: 4,
  pass: 1,
  show_compressed: 0,
  preprocessing: 0,
  autofilter: 0,
  partition_limit: 0,
  alpha_compression: 1,
  alpha_filtering: 1,
  alpha_quality: 100,
  lossless: 0,
  exact: 0,
  image_hint: 0,
  emulate_jpeg_size: 0,
  thread_level: 0,
  low_memory: 0,
  near_lossless: 100,
  use_delta_palette: 0,
  use_sharp_yuv: 0,
} as const;

function dataUrlBlob(url: string): Blob {
  const comma = url.indexOf(',');
  const head = url.slice(5, comma);
  const type = head.split(';')[0] || 'image/webp';
  const body = url.slice(comma + 1);
  const bytes = head.endsWith(';base64')
    ? Uint8Array.from(atob(body), (c) => c.charCodeAt(0))
    : new TextEncoder().encode(decodeURIComponent(body));
  return new Blob([bytes], { type });
}

/**
 * Stages 2 and 3 over a decoded picture: draw it scaled, export WebP; where the platform wrote
 * another type, encode the pixels in wasm (falling back to PNG for PNG sources, JPEG otherwise);
 * where the export gave nothing, go through a data URL. Throws the stage-2 error texts.
 */
export async function renderSmaller<P extends { width: number; height: number }>(
  file: Blob,
  side: number,
  quality: number,
  stages: SurfaceStages<P>,
): Promise<Blob | null> {
  let picture: P;
  try {
    picture = await stages.decode(file);
  } catch {
    throw new Error('Error al cargar la imagen');
  }
  const size = scaledSize(picture.width, picture.height, side);
  const surface = stages.draw(picture, size.width, size.height);
  if (!surface) throw new Error('No se pudo obtener el contexto 2d del canvas');

  const pngSource = file.type === 'image/png';
  let type = 'image/webp';
  let q = quality;
  let result = await surface.exportBlob(type, q);
  if (result && result.type !== 'image/webp') {
    try {
      const bytes = await stages.encodeWebp(surface.pixels(), quality * 100);
      return new Blob([bytes as BlobPart], { type: 'image/webp' });
    } catch (error) {
      stages.log?.('compresión wasm fallida', error);
      [type, q] = pngSource ? ['image/png', 1] : ['image/jpeg', 0.75];
      result = await surface.exportBlob(type, q);
    }
  }
  if (!result) {
    let url = await surface.exportDataUrl(type, q);
    if (!url?.startsWith(`data:${type}`)) {
      type = pngSource ? 'image/png' : 'image/jpeg';
      url = await surface.exportDataUrl(type, q);
    }
    if (url?.startsWith('data:')) result = dataUrlBlob(url);
  }
  return result;
}

/** The file to store: a smaller WebP, PNG or JPEG, or the same file. */
export async function compressImage(file: File, options: CompressOptions, stages: CompressStages): Promise<File> {
  const type = file.type.toLowerCase();
  if (!type.startsWith('image/') || type === 'image/svg+xml') return file;
  if (type === 'image/webp' && file.size < SMALL_WEBP) return file;
  if (type === 'image/gif' || type === 'image/webp') {
    if (isAnimated(new Uint8Array(await file.arrayBuffer()), type)) return file;
  }
  const side = effectiveSide(options.maxDim);
  const quality = options.quality ?? 0.7;

  if (stages.native) {
    try {
      const out = await stages.native(new Uint8Array(await file.arrayBuffer()), quality, side);
      if (out.byteLength >= file.size) return file;
      return new File([out as BlobPart], withExtension(file.name, 'webp'), { type: 'image/webp' });
    } catch (error) {
      stages.log('compresión nativa fallida', error);
      stages.alert(`El motor WebP nativo no pudo comprimir la imagen: ${errorText(error)}`);
    }
  }

  let result: Blob | null;
  try {
    result = await stages.render(file, side, quality);
  } catch (error) {
    stages.log('compresión fallida', error);
    return file;
  }
  if (!result || result.size >= file.size) return file;
  const ext = EXT_BY_TYPE[result.type] ?? 'webp';
  return new File([result], withExtension(file.name, ext), { type: result.type || 'image/webp' });
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string')
    return (error as { message: string }).message;
  return String(error);
}
