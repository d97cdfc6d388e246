// Turns SVG text into picture bytes: rsvg-convert draws it at its exact pixel size to PNG,
// cwebp encodes WebP with alpha. Both are deterministic for the same input and options, so
// the rendered bytes are cached under a hash of the SVG text, the size, the encoder settings
// and the tools' versions; a rebuild with unchanged sources only copies files.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

let versions;
async function toolVersions() {
  if (!versions) {
    const [rsvg, webp, quant] = await Promise.all([
      run('rsvg-convert', ['--version']),
      run('cwebp', ['-version']),
      run('pngquant', ['--version']),
    ]);
    versions = `${rsvg.stdout.trim()}|cwebp ${webp.stdout.trim()}|pngquant ${quant.stdout.trim()}`;
  }
  return versions;
}

/** The encoder arguments for one picture; part of the cache key. */
export function encoderArgs(picture) {
  if (picture.format === 'png') return picture.quantize ? ['--quality', '70-95', '--speed', '1', '--strip'] : [];
  if (picture.format !== 'webp') return [];
  if (picture.lossless) return ['-lossless', '-z', '9', '-exact'];
  return ['-q', String(picture.quality ?? 80), '-alpha_q', String(picture.alphaQuality ?? 100), '-m', '6', '-sharp_yuv'];
}

export async function cacheKey(picture) {
  const h = createHash('sha256');
  h.update(JSON.stringify([picture.format, picture.w, picture.h, encoderArgs(picture), await toolVersions()]));
  h.update(picture.svg);
  return h.digest('hex').slice(0, 24);
}

/** Draws SVG text into a PNG file of exactly w × h pixels. */
async function rasterise(svg, w, h, file, workDir) {
  const src = `${file}.svg`;
  writeFileSync(src, svg);
  try {
    await run('rsvg-convert', ['--width', String(w), '--height', String(h), '--format', 'png', '--output', file, src], {
      cwd: workDir,
    });
  } finally {
    rmSync(src, { force: true });
  }
}

/**
 * Palette PNG through pngquant (deterministic: no random dithering). When the quality floor
 * cannot be met pngquant exits with 99 and the full-colour file is kept.
 */
async function quantise(png, args) {
  const out = `${png}.q.png`;
  try {
    await run('pngquant', [...args, '--force', '--output', out, png]);
    return readFileSync(out);
  } catch (err) {
    if (err.code === 99) return readFileSync(png);
    throw err;
  } finally {
    rmSync(out, { force: true });
  }
}

/**
 * Renders one picture record ({format 'webp'|'png'|'svg', w, h, svg, quality…}) and returns
 * its bytes. With a cache directory, a picture already rendered from the same text and
 * settings is read back instead.
 */
export async function renderPicture(picture, { cacheDir } = {}) {
  if (picture.format === 'svg') return Buffer.from(picture.svg, 'utf8');
  const key = await cacheKey(picture);
  const cached = cacheDir ? join(cacheDir, `${key}.${picture.format}`) : null;
  if (cached && existsSync(cached)) {
    try {
      return readFileSync(cached);
    } catch {
      // Another build pruned it in the meantime: render it again below.
    }
  }

  const workDir = cacheDir ?? join(process.cwd(), 'build', 'art-tmp');
  mkdirSync(workDir, { recursive: true });
  const stem = join(workDir, `${key}-${process.pid}-${Math.random().toString(36).slice(2)}`);
  const png = `${stem}.png`;
  try {
    await rasterise(picture.svg, picture.w, picture.h, png, workDir);
    let bytes;
    if (picture.format === 'png') {
      bytes = picture.quantize ? await quantise(png, encoderArgs(picture)) : readFileSync(png);
    } else {
      const webp = `${stem}.webp`;
      await run('cwebp', ['-quiet', ...encoderArgs(picture), png, '-o', webp]);
      bytes = readFileSync(webp);
      rmSync(webp, { force: true });
    }
    if (cached) {
      // Written under a temporary name first so a concurrent build never reads half a file.
      writeFileSync(`${stem}.part`, bytes);
      renameSync(`${stem}.part`, cached);
    }
    return bytes;
  } finally {
    rmSync(png, { force: true });
  }
}

/** Runs the tasks with at most `limit` in flight; results keep the input order. */
export async function pool(items, limit, task) {
  const results = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await task(items[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}
