// Reads what a picture file says about itself: format, pixel size and whether it carries an
// alpha channel, from the WebP and PNG headers (and the root element of an SVG document).
import { readFileSync } from 'node:fs';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function webpInfo(b) {
  const chunk = b.toString('ascii', 12, 16);
  const d = 20;
  if (chunk === 'VP8X') {
    return {
      format: 'webp',
      codec: 'VP8X',
      alpha: (b[d] & 0x10) !== 0,
      width: 1 + b.readUIntLE(d + 4, 3),
      height: 1 + b.readUIntLE(d + 7, 3),
    };
  }
  if (chunk === 'VP8L') {
    if (b[d] !== 0x2f) throw new Error('WebP lossless stream without its signature byte');
    const bits = b.readUInt32LE(d + 1);
    return { format: 'webp', codec: 'VP8L', width: 1 + (bits & 0x3fff), height: 1 + ((bits >>> 14) & 0x3fff), alpha: ((bits >>> 28) & 1) === 1 };
  }
  if (chunk === 'VP8 ') {
    if (b[d + 3] !== 0x9d || b[d + 4] !== 0x01 || b[d + 5] !== 0x2a) throw new Error('WebP lossy stream without its start code');
    return { format: 'webp', codec: 'VP8', width: b.readUInt16LE(d + 6) & 0x3fff, height: b.readUInt16LE(d + 8) & 0x3fff, alpha: false };
  }
  throw new Error(`unknown WebP chunk ${JSON.stringify(chunk)}`);
}

function pngInfo(b) {
  if (b.toString('ascii', 12, 16) !== 'IHDR') throw new Error('PNG without IHDR first');
  const colorType = b[25];
  let alpha = colorType === 4 || colorType === 6;
  // A palette or grey image gets transparency from a tRNS chunk.
  for (let off = 8; !alpha && off + 8 <= b.length; ) {
    const len = b.readUInt32BE(off);
    const type = b.toString('ascii', off + 4, off + 8);
    if (type === 'tRNS') alpha = true;
    if (type === 'IDAT' || type === 'IEND') break;
    off += 12 + len;
  }
  return { format: 'png', width: b.readUInt32BE(16), height: b.readUInt32BE(20), colorType, alpha };
}

function svgInfo(text) {
  const open = /<svg\b[^>]*>/.exec(text);
  if (!open) throw new Error('SVG without an <svg> element');
  const num = (name) => Number(new RegExp(`\\s${name}="([0-9.]+)"`).exec(open[0])?.[1] ?? NaN);
  return { format: 'svg', width: num('width'), height: num('height'), alpha: true };
}

/** Format, size and alpha of picture bytes. */
export function pictureInfo(bytes) {
  const b = Buffer.from(bytes);
  if (b.length >= 16 && b.toString('ascii', 0, 4) === 'RIFF' && b.toString('ascii', 8, 12) === 'WEBP') return webpInfo(b);
  if (b.length >= 26 && b.subarray(0, 8).equals(PNG_SIGNATURE)) return pngInfo(b);
  const head = b.subarray(0, 400).toString('utf8');
  if (/<svg\b/.test(head)) return svgInfo(b.toString('utf8'));
  throw new Error('not a WebP, PNG or SVG picture');
}

export const readPictureInfo = (file) => pictureInfo(readFileSync(file));
