// The picture on the left of the installer's welcome and finish pages: NSIS's Modern UI takes a
// 164 × 314 Windows bitmap there. Drawn from the game's own 128-pixel icon on the page colours of
// the game, with a few bubbles rising from the bottom, so the installer looks like the game.
//
// Usage: node tools/windows/welcome-bitmap.mjs ICON-128.PNG OUT.BMP
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';

const WIDTH = 164;
const HEIGHT = 314;
const TOP = [0x2d, 0x21, 0x66];
const BOTTOM = [0x13, 0x18, 0x24];

/** An 8-bit RGBA or RGB PNG without interlacing (what the art build writes) as RGBA rows. */
export function decodePng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let offset = 8;
  let header;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  if (!header || header.depth !== 8 || ![2, 6].includes(header.colour) || header.interlace !== 0) {
    throw new Error('only 8-bit RGB or RGBA PNGs without interlacing are read here');
  }
  const channels = header.colour === 6 ? 4 : 3;
  const stride = header.width * channels;
  const raw = inflateSync(Buffer.concat(data));
  const out = Buffer.alloc(header.width * header.height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? line[x - channels] : 0;
      const b = previous[x];
      const c = x >= channels ? previous[x - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`unknown PNG filter ${filter}`);
      line[x] = (line[x] + add) & 0xff;
    }
    for (let x = 0; x < header.width; x++) {
      const i = (y * header.width + x) * 4;
      out[i] = line[x * channels];
      out[i + 1] = line[x * channels + 1];
      out[i + 2] = line[x * channels + 2];
      out[i + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    previous = line;
  }
  return { width: header.width, height: header.height, rgba: out };
}

/** The welcome picture as RGB pixels, top row first. */
export function drawWelcome(icon) {
  const rgb = new Float64Array(WIDTH * HEIGHT * 3);
  const blend = (x, y, colour, alpha) => {
    if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT || alpha <= 0) return;
    const i = (y * WIDTH + x) * 3;
    for (let k = 0; k < 3; k++) rgb[i + k] = rgb[i + k] * (1 - alpha) + colour[k] * alpha;
  };
  for (let y = 0; y < HEIGHT; y++) {
    const t = y / (HEIGHT - 1);
    for (let x = 0; x < WIDTH; x++) {
      for (let k = 0; k < 3; k++) rgb[(y * WIDTH + x) * 3 + k] = TOP[k] * (1 - t) + BOTTOM[k] * t;
    }
  }
  // Bubbles rising from the bottom: soft discs in the icon's gem colours.
  const bubbles = [
    [30, 272, 15, [0xe8, 0x3a, 0x5a]],
    [78, 292, 11, [0x3a, 0x8d, 0xf0]],
    [122, 262, 18, [0xf5, 0xb8, 0x2e]],
    [52, 226, 8, [0x3a, 0x8d, 0xf0]],
    [140, 214, 7, [0xe8, 0x3a, 0x5a]],
    [100, 236, 5, [0xff, 0xff, 0xff]],
  ];
  for (const [cx, cy, r, colour] of bubbles) {
    for (let y = cy - r - 1; y <= cy + r + 1; y++) {
      for (let x = cx - r - 1; x <= cx + r + 1; x++) {
        const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy);
        const edge = Math.min(1, Math.max(0, r - d + 0.5));
        const light = Math.max(0, 1 - Math.hypot(x - (cx - r / 3), y - (cy - r / 3)) / r);
        blend(x, y, colour, edge * 0.55);
        blend(x, y, [255, 255, 255], edge * light * 0.35);
      }
    }
  }
  // The game's icon, centred across and near the top.
  const left = Math.round((WIDTH - icon.width) / 2);
  const top = 40;
  for (let y = 0; y < icon.height; y++) {
    for (let x = 0; x < icon.width; x++) {
      const i = (y * icon.width + x) * 4;
      blend(left + x, top + y, [icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2]], icon.rgba[i + 3] / 255);
    }
  }
  return rgb;
}

/** A 24-bit Windows bitmap, bottom row first, rows padded to four bytes. */
export function bmp(rgb, width = WIDTH, height = HEIGHT) {
  const row = Math.ceil((width * 3) / 4) * 4;
  const size = 54 + row * height;
  const out = Buffer.alloc(size);
  out.write('BM', 0, 'latin1');
  out.writeUInt32LE(size, 2);
  out.writeUInt32LE(54, 10);
  out.writeUInt32LE(40, 14);
  out.writeInt32LE(width, 18);
  out.writeInt32LE(height, 22);
  out.writeUInt16LE(1, 26);
  out.writeUInt16LE(24, 28);
  out.writeUInt32LE(row * height, 34);
  out.writeInt32LE(2835, 38);
  out.writeInt32LE(2835, 42);
  for (let y = 0; y < height; y++) {
    const at = 54 + (height - 1 - y) * row;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      out[at + x * 3] = Math.round(rgb[i + 2]);
      out[at + x * 3 + 1] = Math.round(rgb[i + 1]);
      out[at + x * 3 + 2] = Math.round(rgb[i]);
    }
  }
  return out;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) {
    console.error('usage: node tools/windows/welcome-bitmap.mjs ICON-128.PNG OUT.BMP');
    process.exit(2);
  }
  const picture = bmp(drawWelcome(decodePng(readFileSync(input))));
  writeFileSync(`${output}.tmp`, picture);
  renameSync(`${output}.tmp`, output);
}
