// Prints how much the game's pictures weigh once brotli-compressed, as the desktop shell
// stores them: the total over every picture under build/web (WebP, PNG and SVG; byte-identical
// files counted once, as the resource table shares them), and the share of each folder.
import { brotliCompressSync, constants } from 'node:zlib';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = join(root, 'build', 'web');
if (!existsSync(join(site, 'art'))) {
  console.error('art bench: build/web/art is missing; run make build-web first');
  process.exit(1);
}

const pictures = [];
const walk = (dir) => {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) walk(p);
    else if (/\.(webp|png|svg)$/.test(e.name)) pictures.push(p);
  }
};
walk(site);

const seen = new Set();
const byFolder = new Map();
let raw = 0;
let total = 0;
let keys = 0;
for (const file of pictures) {
  const bytes = readFileSync(file);
  keys += 1;
  const digest = createHash('sha256').update(bytes).digest('hex');
  if (seen.has(digest)) continue;
  seen.add(digest);
  const size = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  raw += bytes.length;
  total += size;
  const folder = dirname(relative(site, file)) || '.';
  byFolder.set(folder, (byFolder.get(folder) ?? 0) + size);
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
for (const [folder, size] of [...byFolder].sort()) console.log(`  ${folder.padEnd(12)} ${kb(size)}`);
console.log(`bench art: ${keys} pictures (${seen.size} distinct), ${kb(raw)} raw, ${kb(total)} brotli-compressed`);
