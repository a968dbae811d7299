import { useEffect } from 'react';
import { inHost } from '../hostEnv';
import { checkForUpdate, closeResource, downloadAndInstall, restartProcess } from '../hostServices';

export const UPDATE_CHECK_DELAY_MS = 4000;

export function updatePrompt(version: string): string {
  return `Una nueva versión de Vemra (${version}) está disponible.\n\n¿Deseas descargarla e instalarla ahora?`;
}

export async function runUpdateCheck(
  confirm: (text: string) => boolean = (t) => window.confirm(t),
): Promise<void> {
  try {
    const update = await checkForUpdate();
    if (!update) return;
    console.info('Nueva versión encontrada: ' + update.version);
    if (!confirm(updatePrompt(update.version))) {
      await closeResource(update.rid).catch(() => {});
      return;
    }
    console.info('Iniciando descarga e instalación del update...');
    await downloadAndInstall(update.rid);
    console.info('Instalación completada. Reiniciando aplicación...');
    await restartProcess();
  } catch (error) {
    console.error('Error al buscar actualizaciones:', error);
  }
}

/** In the host: looks for an update once, 4000 ms after the root is first shown. */
export function useUpdateCheck(): void {
  useEffect(() => {
    if (!inHost()) return;
    const timer = setTimeout(() => void runUpdateCheck(), UPDATE_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
}
