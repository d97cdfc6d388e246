// Builds the front end into build/web/, the site root that a web server serves and the
// desktop shell compiles in. Steps: the updater bridge chunk, the script, the style sheet
// (which pulls in the fonts), the root documents from web/assets/root with their
// placeholders filled, then the pictures.
//
// The publisher's addresses come from config/publisher.json, or from the file named by
// ZAQPOP_PUBLISHER (test builds point it at loopback addresses, and ZAQPOP_WEB_OUT elsewhere).
import * as esbuild from 'esbuild';
import { BROWSER_TARGETS, ESBUILD_TARGETS, findNewerApis } from './browser-apis.mjs';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
// ZAQPOP_WEB_OUT names another folder for the site root (the desktop tests' loopback copy).
const out = process.env.ZAQPOP_WEB_OUT ? resolve(process.env.ZAQPOP_WEB_OUT) : join(root, 'build', 'web');
const assets = join(out, 'assets');

export function readPublisher() {
  const file = process.env.ZAQPOP_PUBLISHER
    ? resolve(process.env.ZAQPOP_PUBLISHER)
    : join(root, 'config', 'publisher.json');
  return JSON.parse(readFileSync(file, 'utf8'));
}

const hash8 = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 8);

function writeHashed(name, ext, bytes) {
  const file = `${name}-${hash8(bytes)}.${ext}`;
  writeFileSync(join(assets, file), bytes);
  return `assets/${file}`;
}

// The running version comes from the VERSION file; package.json must say the same, so a release
// bumped in one place and not the other fails here instead of shipping two numbers.
function releaseVersion() {
  const version = readFileSync(join(root, 'VERSION'), 'utf8').trim();
  const declared = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;
  if (declared !== version) {
    throw new Error(`package.json says version ${declared} but VERSION says ${version}: make them equal`);
  }
  return version;
}

async function bundle(entry, options = {}) {
  const result = await esbuild.build({
    entryPoints: [join(root, entry)],
    bundle: true,
    write: false,
    minify: true,
    sourcemap: false,
    target: ESBUILD_TARGETS,
    legalComments: 'none',
    logLevel: 'warning',
    ...options,
  });
  return result.outputFiles;
}

async function main() {
  // Nothing newer than the oldest browsers the game promises to run in.
  const newer = findNewerApis(['web/main.ts', 'web/services/update-bridge.ts', 'web/globals.d.ts'].map((f) => join(root, f)));
  if (newer.length) {
    throw new Error(`browser APIs newer than ${JSON.stringify(BROWSER_TARGETS)}:\n${newer.join('\n')}`);
  }

  rmSync(out, { recursive: true, force: true });
  mkdirSync(assets, { recursive: true });
  const publisher = readPublisher();
  const names = {};

  // The updater bridge is its own small module, loaded by the script only on the desktop.
  const bridgeEntry = 'web/services/update-bridge.ts';
  if (existsSync(join(root, bridgeEntry))) {
    const [bridge] = await bundle(bridgeEntry, { format: 'esm' });
    names.bridge = writeHashed('bridge', 'js', bridge.contents);
  }

  const [script] = await bundle('web/main.ts', {
    format: 'iife',
    define: {
      __PUBLISHER__: JSON.stringify(publisher),
      __BRIDGE_URL__: JSON.stringify(names.bridge ? `./${names.bridge}` : ''),
      __VERSION__: JSON.stringify(releaseVersion()),
    },
  });
  names.script = writeHashed('app', 'js', script.contents);

  // The style sheet: fonts referenced by url() are emitted beside it with hashed names.
  const styleFiles = await bundle('web/styles/index.css', {
    outdir: assets,
    loader: { '.woff2': 'file', '.woff': 'file', '.webp': 'file', '.svg': 'file' },
    assetNames: '[name]-[hash]',
    entryNames: 'app',
  });
  for (const file of styleFiles) {
    if (file.path.endsWith('.css')) {
      names.style = writeHashed('app', 'css', file.contents);
    } else {
      writeFileSync(file.path, file.contents);
    }
  }
  names.fonts = readdirSync(assets).filter((f) => /\.woff2?$/.test(f)).map((f) => `assets/${f}`);

  // Root documents: {{script}}, {{style}}, {{bridge}}, {{assets}} (a JSON list of every
  // asset path, for the offline worker) and {{serviceOrigin}}, {{siteOrigin}}.
  const fill = (text) =>
    text
      .replaceAll('{{script}}', names.script)
      .replaceAll('{{style}}', names.style)
      .replaceAll('{{bridge}}', names.bridge ?? '')
      .replaceAll('{{serviceOrigin}}', publisher.serviceOrigin)
      .replaceAll('{{siteOrigin}}', publisher.siteOrigin);
  const rootDir = join(root, 'web', 'assets', 'root');
  const textual = /\.(html|js|json|webmanifest|svg|css|txt)$/;
  const rootFiles = readdirSync(rootDir);

  // Pictures come from the art build when it exists.
  const artBuild = join(root, 'tools', 'art', 'build.mjs');
  if (existsSync(artBuild)) {
    const { buildArt } = await import(artBuild);
    await buildArt(out);
  }

  const listed = () => {
    const all = [];
    const walk = (dir) => {
      for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const p = join(dir, entry.name);
        if (entry.isDirectory()) walk(p);
        else all.push('./' + relative(out, p).split('\\').join('/'));
      }
    };
    walk(out);
    return all;
  };
  // Documents other than the offline worker first, so the worker's list sees them all.
  const ordered = [...rootFiles.filter((f) => f !== 'sw.js'), ...rootFiles.filter((f) => f === 'sw.js')];
  for (const file of ordered) {
    const src = join(rootDir, file);
    let bytes = readFileSync(src);
    if (textual.test(file)) {
      let text = fill(bytes.toString('utf8'));
      if (text.includes('{{assets}}')) {
        const files = ['./', ...listed().filter((p) => p !== './sw.js' && p !== `./${file}`)].sort();
        text = text.replaceAll('{{assets}}', JSON.stringify(files));
        // The offline cache is named after every byte it will hold, so any change, art included,
        // gives the worker a new cache and a new script the browser installs.
        const build = createHash('sha256');
        for (const f of files.filter((p) => p !== './')) build.update(f).update(readFileSync(join(out, f)));
        text = text.replaceAll('{{build}}', build.digest('hex').slice(0, 8));
      }
      bytes = Buffer.from(text, 'utf8');
    }
    writeFileSync(join(out, file), bytes);
  }
  console.log(`web build: ${listed().length} files in ${relative(root, out)}/`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
