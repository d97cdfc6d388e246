// The art build: writes every picture of the site under outDir (the site root) and the
// desktop icon set beside it in ../icons/. Pictures are rendered from the SVG sources in this
// folder and cached in build/art-cache/, so an unchanged rebuild only copies files.
//
//   node tools/art/build.mjs [outDir]     (default build/web)
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT_SET, desktopIcons, sitePictures } from './catalogue.mjs';
import { cacheKey, pool, renderPicture } from './render.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const CACHE = join(root, 'build', 'art-cache');

async function renderAll(pictures, dir) {
  const materialised = pictures.map((p) => ({ ...p, svg: p.make() }));
  const bytes = await pool(materialised, 2, (p) => renderPicture(p, { cacheDir: CACHE }));
  materialised.forEach((p, i) => {
    const file = join(dir, p.path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, bytes[i]);
  });
  return materialised;
}

/** Drops cached renders that no picture of this build uses any more. */
async function pruneCache(used) {
  const keep = new Set(await Promise.all(used.filter((p) => p.format !== 'svg').map(async (p) => `${await cacheKey(p)}.${p.format}`)));
  for (const name of readdirSync(CACHE)) if (!keep.has(name)) rmSync(join(CACHE, name), { force: true });
}

export async function buildArt(outDir) {
  const site = resolve(outDir);
  mkdirSync(CACHE, { recursive: true });
  const started = Date.now();
  const done = await renderAll(sitePictures(), site);
  for (const { path, from } of DEFAULT_SET) copyFileSync(join(site, from), join(site, path));
  // The shell's icons live beside the site root, never inside it.
  const icons = join(dirname(site), 'icons');
  rmSync(icons, { recursive: true, force: true });
  const iconDone = await renderAll(desktopIcons(), icons);
  await pruneCache([...done, ...iconDone]);
  console.log(`art build: ${done.length + DEFAULT_SET.length} pictures, ${iconDone.length} desktop icons in ${Date.now() - started} ms`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = process.argv[2] ?? join(root, 'build', 'web');
  if (!existsSync(out)) mkdirSync(out, { recursive: true });
  buildArt(out).catch((err) => {
    console.error(err);
    process.exit(1);
  });
}
