import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/**/*.test.js'],
    testTimeout: 30000,
    hookTimeout: 30000,
    // Files share one backend; each works on its own accounts and rows.
    fileParallelism: true,
    maxWorkers: 2,
  },
});
