import clsx from 'clsx';
import { Monitor, Moon, Sun } from 'lucide-react';
import { useFrame } from '../core/frame/pageHeader';
import type { ThemeMode } from '../core/theme/theme';
import { SettingsRow, SettingsSection } from './parts';

const MODES: { mode: ThemeMode; label: string; Icon: typeof Sun }[] = [
  { mode: 'system', label: 'El de mi sistema', Icon: Monitor },
  { mode: 'light', label: 'Claro', Icon: Sun },
  { mode: 'dark', label: 'Oscuro', Icon: Moon },
];

export function AppearanceSection() {
  const { themeMode, setThemeMode } = useFrame();
  return (
    <SettingsSection
      id="apariencia"
      title="Apariencia"
      description="Así se ve Vemra en este equipo. Puedes seguir el tema de tu sistema o fijar uno."
    >
      <SettingsRow label="Tema de la interfaz" description="Cambia los colores de toda la aplicación.">
        {MODES.map(({ mode, label, Icon }) => (
          <button
            key={mode}
            type="button"
            aria-pressed={themeMode === mode}
            onClick={() => setThemeMode(mode)}
            className={clsx(
              'inline-flex items-center gap-2 rounded-lg border px-3 py-1.5 text-sm text-ink',
              themeMode === mode ? 'border-brand ring-2 ring-brand/30' : 'border-line hover:bg-surface',
            )}
          >
            <Icon aria-hidden className="h-4 w-4" />
            {label}
          </button>
        ))}
      </SettingsRow>
    </SettingsSection>
  );
}
