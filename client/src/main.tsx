import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';
import { loadRuntimeConfig } from './core/config';
import { StartupScreen } from './core/startup/StartupScreen';
import { applyThemeMode, readThemeMode } from './core/theme/theme';

// The theme goes on before anything is drawn, so the first frame already has the right colours.
applyThemeMode(readThemeMode());

// The startup screen is drawn at once from this small first chunk; the application (backend
// client, cache, sign-in, frame) arrives meanwhile as the next chunk, fetched right away, and
// takes over when it is in, the splash keeping its full time from this moment.
const startedAt = Date.now();
const root = createRoot(document.getElementById('root')!);
root.render(<StartupScreen mode="startup" />);

// The backend's address may come at start (host or config.json): read before any client exists.
void Promise.all([import('./app/App'), loadRuntimeConfig()]).then(([{ App }]) => {
  root.render(
    <StrictMode>
      <App startedAt={startedAt} />
    </StrictMode>,
  );
});
