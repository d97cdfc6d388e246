// Runs a TypeScript file under Node by bundling it first (benchmarks and small tools).
import * as esbuild from 'esbuild';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const entry = resolve(process.argv[2]);
const result = await esbuild.build({
  entryPoints: [entry], bundle: true, platform: 'node', format: 'esm', write: false,
  packages: 'external', define: { __PUBLISHER__: '{}', __BRIDGE_URL__: '""', __VERSION__: '"0.0.0"' },
});
const file = join(mkdtempSync(join(tmpdir(), 'zaqpop-ts-')), 'main.mjs');
writeFileSync(file, result.outputFiles[0].contents);
process.argv.splice(1, 2, file);
await import(pathToFileURL(file).href);
