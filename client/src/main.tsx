import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';
import { App } from './app/App';
import { applyThemeMode, readThemeMode } from './core/theme/theme';

// The theme goes on before anything is drawn, so the first frame already has the right colours.
applyThemeMode(readThemeMode());

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
