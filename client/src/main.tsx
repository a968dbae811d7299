import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';
import { loadRuntimeConfig } from './core/config';
import { applyThemeMode, readThemeMode } from './core/theme/theme';

// index.html already put the theme on and drew the startup picture; this sets the window icon too.
applyThemeMode(readThemeMode());

// The splash keeps its full time from this moment.
const startedAt = Date.now();

/** Resolves once every stylesheet linked by the page is in, so nothing is drawn unstyled. */
function stylesheetsLoaded(): Promise<unknown> {
  const pending = [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].filter((l) => !l.sheet);
  return Promise.all(
    pending.map(
      (link) =>
        new Promise<void>((done) => {
          link.addEventListener('load', () => done(), { once: true });
          // A stylesheet that failed must not keep the application from starting.
          link.addEventListener('error', () => done(), { once: true });
        }),
    ),
  );
}

// The application (backend client, cache, sign-in, frame) arrives as the next chunk, fetched right
// away; the backend's address may come at start (host or config.json): read before any client exists.
void Promise.all([import('./app/App'), loadRuntimeConfig(), stylesheetsLoaded()]).then(([{ App }]) => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App startedAt={startedAt} />
    </StrictMode>,
  );
});
