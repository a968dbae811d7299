import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import type { Plugin } from 'vite';

// The page's first frame is the startup picture written in index.html with its own inline
// styles; a stylesheet link in the head would hold that frame back until the whole stylesheet is
// in. Moved to the end of the body it loads meanwhile, and main.tsx waits for it before the
// application draws anything.
function stylesheetAfterStartupPicture(): Plugin {
  return {
    name: 'vemra-stylesheet-after-startup-picture',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const links: string[] = [];
        const rest = html.replace(/\s*<link rel="stylesheet"[^>]*>/g, (tag) => {
          links.push(tag.trim());
          return '';
        });
        return links.length ? rest.replace('</body>', `  ${links.join('\n    ')}\n  </body>`) : html;
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), stylesheetAfterStartupPicture()],
  // Build-time configuration comes only from VEMRA_* variables.
  envPrefix: 'VEMRA_',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Deterministic names so the host's asset table only changes when content does.
    assetsDir: 'assets',
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // Generous: the machines that run these are small and often busy.
    testTimeout: 20000,
  },
});
