import { describe, expect, it } from 'vitest';
import { buildConfig, config, loadRuntimeConfig, mergeConfig } from './config';

describe('start-time configuration', () => {
  it.each([
    ['nothing given keeps the build', undefined, {}],
    ['a list is no configuration', ['x'], {}],
    ['known texts replace the build values', { backendUrl: 'https://api.example', publishableKey: 'k' },
      { backendUrl: 'https://api.example', publishableKey: 'k' }],
    ['empty, unknown and non-text values are ignored', { publishableKey: '  ', helpUrl: 3, other: 'x' }, {}],
    ['a backend address that is no web address is ignored', { backendUrl: 'javascript:alert(1)' }, {}],
  ])('%s', (_, given, changed) => {
    expect(mergeConfig(buildConfig, given)).toEqual({ ...buildConfig, ...changed });
  });
});

describe('reading the configuration at start', () => {
  it('asks for config.json beside index.html from any address, and takes its values', async () => {
    window.history.pushState({}, '', '/proyectos/abc?tab=resumen');
    const asked: string[] = [];
    const loaded = await loadRuntimeConfig(async (input) => {
      asked.push(String(input));
      return new Response(JSON.stringify({ backendUrl: 'https://api.example' }));
    });
    expect(asked).toEqual([`${window.location.origin}/config.json`]);
    expect(loaded.backendUrl).toBe('https://api.example');
    expect(config().backendUrl).toBe('https://api.example');
  });

  it('starts on the build values when the file is missing or not JSON', async () => {
    const loaded = await loadRuntimeConfig(async () => new Response('<!doctype html>', { status: 200 }));
    expect(loaded).toEqual(buildConfig);
  });
});
