// The host's two own commands. Byte payloads cross the bridge as Uint8Array
// (the bridge carries them as raw bytes beside the JSON, not as lists of numbers).
import { invoke } from './bridge';

/**
 * Encodes an image file as lossy WebP, shrunk so no side exceeds `maxDim`.
 * Rejects with the host's text ("Error al cargar imagen: …",
 * "Error al inicializar codificador WebP: …").
 */
export async function compressToWebp(bytes: Uint8Array, quality = 0.7, maxDim = 2048): Promise<Uint8Array> {
  const answer = await invoke<unknown>('compress_to_webp', { bytes, quality, maxDim });
  if (!(answer instanceof Uint8Array)) throw 'respuesta inesperada de compress_to_webp';
  return answer;
}

export interface DiskSpace {
  total: number;
  free: number;
}

/** Size and available space of the disk, in bytes. */
export async function getDiskSpace(): Promise<DiskSpace> {
  const answer = await invoke<unknown>('get_disk_space');
  if (!Array.isArray(answer) || answer.length !== 2 || !answer.every((n) => typeof n === 'number'))
    throw 'respuesta inesperada de get_disk_space';
  return { total: answer[0], free: answer[1] };
}
