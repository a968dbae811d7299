import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

export default defineConfig({
  plugins: [react(), tailwindcss()],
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
