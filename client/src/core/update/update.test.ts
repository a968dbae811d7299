import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runUpdateCheck, updatePrompt } from './useUpdateCheck';

// The host's bridge as the page sees it: named commands answering values or errors.
function installBridge(answers: Record<string, unknown>) {
  const calls: string[] = [];
  (window as { __VEMRA_HOST__?: unknown }).__VEMRA_HOST__ = {
    invoke: async (command: string) => {
      calls.push(command);
      const answer = answers[command];
      if (answer instanceof Error) throw answer;
      return answer;
    },
    listen: () => () => {},
  };
  return calls;
}

let logs: string[];
beforeEach(() => {
  logs = [];
  for (const level of ['info', 'error'] as const)
    vi.spyOn(console, level).mockImplementation(
      (...args: unknown[]) => void logs.push(args.map(String).join(' ')),
    );
});
afterEach(() => {
  delete (window as { __VEMRA_HOST__?: unknown }).__VEMRA_HOST__;
  vi.restoreAllMocks();
});

describe('update check', () => {
  const update = { version: '0.2.0', currentVersion: '0.1.0', rid: 7 };

  it('asks, then downloads, installs and restarts on OK', async () => {
    const calls = installBridge({ 'plugin:updater|check': update });
    const confirm = vi.fn(() => true);
    await runUpdateCheck(confirm);
    expect(confirm).toHaveBeenCalledWith(
      'Una nueva versión de Vemra (0.2.0) está disponible.\n\n¿Deseas descargarla e instalarla ahora?',
    );
    expect(calls).toEqual([
      'plugin:updater|check',
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
    expect(logs).toEqual([
      'Nueva versión encontrada: 0.2.0',
      'Iniciando descarga e instalación del update...',
      'Instalación completada. Reiniciando aplicación...',
    ]);
  });

  it('does nothing more on Cancel than release the update', async () => {
    const calls = installBridge({ 'plugin:updater|check': update });
    await runUpdateCheck(() => false);
    expect(calls).toEqual(['plugin:updater|check', 'plugin:resources|close']);
  });

  it('asks nothing when there is no update, and only logs failures', async () => {
    installBridge({ 'plugin:updater|check': null });
    const confirm = vi.fn(() => true);
    await runUpdateCheck(confirm);
    expect(confirm).not.toHaveBeenCalled();

    const calls = installBridge({
      'plugin:updater|check': update,
      'plugin:updater|download_and_install': new Error('firma no válida'),
    });
    await runUpdateCheck(() => true);
    expect(calls).not.toContain('plugin:process|restart');
    expect(logs.at(-1)).toBe('Error al buscar actualizaciones: Error: firma no válida');
  });

  it('writes the prompt with the version', () => {
    expect(updatePrompt('1.0.0')).toContain('(1.0.0)');
  });
});
