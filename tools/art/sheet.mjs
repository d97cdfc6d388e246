// Contact sheet for reviewing the art: every built picture (site root, art/, and the desktop
// icons) laid out on a dark and on a light background, written to build/art-sheet.png.
//
//   node tools/art/sheet.mjs [--site build/web] [--only art/map] [--out build/art-sheet.png]
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readPictureInfo } from './picture-info.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}

const site = resolve(option('site', join(root, 'build', 'web')));
const icons = join(dirname(site), 'icons');
const only = option('only', '');
const out = resolve(option('out', join(root, 'build', 'art-sheet.png')));
const WIDTH = 1100;

if (!existsSync(join(site, 'art'))) {
  console.error(`art sheet: ${site} has no art/; run the web build first (make build-web)`);
  process.exit(1);
}

function walk(dir, base = dir) {
  const found = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) found.push(...walk(p, base));
    else if (/\.(webp|png|svg)$/.test(e.name)) found.push(relative(base, p));
  }
  return found.sort();
}

function group(label) {
  return label.includes('/') ? label.slice(0, label.lastIndexOf('/')) : 'root';
}

const pictures = [
  ...walk(site).filter((p) => !p.startsWith('assets/')).map((p) => ({ label: p, file: join(site, p) })),
  ...(existsSync(icons) ? walk(icons).map((p) => ({ label: `icons/${p}`, file: join(icons, p) })) : []),
]
  .filter((p) => p.label.startsWith(only) || group(p.label) === only)
  // Grouped by folder, so each look's pictures stay together.
  .sort((a, b) => group(a.label).localeCompare(group(b.label)) || a.label.localeCompare(b.label));

// WebP pictures are decoded to PNG for the sheet with dwebp, so the sheet shows exactly what
// the encoder kept.
const tmp = join(root, 'build', 'art-sheet-tmp');
rmSync(tmp, { recursive: true, force: true });
mkdirSync(tmp, { recursive: true });
const items = pictures.map((p, i) => {
  const info = readPictureInfo(p.file);
  // rsvg-convert only loads pictures from the sheet's own folder, so each is copied there.
  const href = join(tmp, `${i}.${info.format === 'svg' ? 'svg' : 'png'}`);
  if (info.format === 'webp') execFileSync('dwebp', ['-quiet', p.file, '-o', href]);
  else copyFileSync(p.file, href);
  // Big pictures are shown smaller so the sheet stays reviewable.
  const limit = p.label.endsWith('scene.webp') ? 340 : 260;
  const scale = Math.min(1, limit / Math.max(info.width, info.height));
  return { ...p, href, w: info.width, h: info.height, dw: Math.round(info.width * scale), dh: Math.round(info.height * scale) };
});

// Flow layout, one block per folder.
let x = 16;
let y = 16;
let rowH = 0;
let lastGroup = null;
const placed = [];
for (const it of items) {
  const g = group(it.label);
  const cellW = Math.max(it.dw, 84);
  if (g !== lastGroup || x + cellW > WIDTH - 16) {
    if (placed.length) y += rowH + 34 + (g !== lastGroup ? 18 : 0);
    x = 16;
    rowH = 0;
    if (g !== lastGroup) {
      placed.push({ heading: g, x, y: y - 2 });
      y += 16;
    }
    lastGroup = g;
  }
  placed.push({ ...it, x, y });
  x += cellW + 14;
  rowH = Math.max(rowH, it.dh);
}
const panelH = y + rowH + 40;

const esc = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
function panel(offsetY, bg, ink) {
  let body = `<rect x="0" y="${offsetY}" width="${WIDTH}" height="${panelH}" fill="${bg}"/>`;
  for (const p of placed) {
    if (p.heading) {
      body += `<text x="${p.x}" y="${offsetY + p.y + 8}" font-family="DejaVu Sans" font-size="14" font-weight="bold" fill="${ink}">${esc(p.heading)}</text>`;
      continue;
    }
    const py = offsetY + p.y + 8;
    body += `<image href="${esc(p.href)}" x="${p.x}" y="${py}" width="${p.dw}" height="${p.dh}" preserveAspectRatio="none"/>`;
    const name = p.label.slice(p.label.lastIndexOf('/') + 1).replace(/\.(webp|png|svg)$/, '');
    body += `<text x="${p.x}" y="${py + p.dh + 13}" font-family="DejaVu Sans" font-size="10" fill="${ink}" fill-opacity="0.75">${esc(name)} ${p.w}×${p.h}</text>`;
  }
  return body;
}

const svg =
  `<svg xmlns="http://www.w3.org/2000/svg" width="${WIDTH * 2}" height="${panelH}">` +
  panel(0, '#131824', '#f4f7ff') +
  `<g transform="translate(${WIDTH} 0)">${panel(0, '#eef1f7', '#131824')}</g>` +
  '</svg>';
const svgFile = join(tmp, 'sheet.svg');
writeFileSync(svgFile, svg);
mkdirSync(dirname(out), { recursive: true });
execFileSync('rsvg-convert', ['--format', 'png', '--output', out, svgFile]);
rmSync(tmp, { recursive: true, force: true });
console.log(`art sheet: ${items.length} pictures → ${relative(root, out)}`);
