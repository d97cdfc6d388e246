import { readFileSync } from 'node:fs';
import { defineConfig } from 'vitest/config';

const publisher = readFileSync(new URL('./config/publisher.json', import.meta.url), 'utf8');
const version = readFileSync(new URL('./VERSION', import.meta.url), 'utf8').trim();

// Unit tests sit beside the code they test; page tests under tests/ belong to Playwright.
export default defineConfig({
  define: {
    __PUBLISHER__: publisher,
    __BRIDGE_URL__: JSON.stringify('./assets/bridge.js'),
    __VERSION__: JSON.stringify(version),
  },
  test: {
    include: ['web/**/*.test.ts', 'tools/**/*.test.ts'],
    environment: 'node',
  },
});
