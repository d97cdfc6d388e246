// Gaussian softening of drawn pictures, for the still behind a card and the particles that fall
// over it. The canvas's own blur filter does it where the platform has one; elsewhere three box
// blurs in a row come within a few levels of the same Gaussian.

/**
 * The card shade's darkening (#08061899). Once the still behind a card holds everything the shade
 * covers, the still and the particles are drawn already darkened by it and the shade itself is
 * clear: a see-through layer over the whole window costs a blend of every pixel in every frame.
 */
export const SHADE_TINT = 'rgba(8,6,24,0.6)';

/** What softening needs of a 2D drawing surface. */
export type SoftCtx = Pick<
  CanvasRenderingContext2D,
  | 'drawImage'
  | 'getImageData'
  | 'putImageData'
  | 'setTransform'
  | 'clearRect'
  | 'fillRect'
  | 'globalAlpha'
  | 'fillStyle'
  | 'globalCompositeOperation'
> & { filter?: string };

/** The widths of n box blurs in a row that together spread like a Gaussian of that deviation. */
export function gaussBoxes(sigma: number, n = 3): number[] {
  const ideal = Math.sqrt((12 * sigma * sigma) / n + 1);
  let lower = Math.floor(ideal);
  if (lower % 2 === 0) lower--;
  const upper = lower + 2;
  const m = Math.round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4));
  return Array.from({ length: n }, (_, i) => (i < m ? lower : upper));
}

/** One box blur of radius r along rows (or columns), from `src` into `dst`, edges held. */
function boxPass(src: Float32Array, dst: Float32Array, w: number, h: number, r: number, rows: boolean): void {
  const lines = rows ? h : w;
  const len = rows ? w : h;
  const stride = rows ? 4 : 4 * w;
  const scale = 1 / (2 * r + 1);
  for (let line = 0; line < lines; line++) {
    const base = rows ? line * w * 4 : line * 4;
    for (let c = 0; c < 4; c++) {
      const at = (i: number) => src[base + Math.min(len - 1, Math.max(0, i)) * stride + c];
      let sum = 0;
      for (let i = -r; i <= r; i++) sum += at(i);
      for (let i = 0; i < len; i++) {
        dst[base + i * stride + c] = sum * scale;
        sum += at(i + r + 1) - at(i - r);
      }
    }
  }
}

/** Softens RGBA pixels in place by a Gaussian of deviation sigma (pixels), edges held. */
export function blurPixels(data: Uint8ClampedArray, w: number, h: number, sigma: number): void {
  if (!(sigma > 0) || w <= 0 || h <= 0) return;
  // Colours are weighed by their opacity, so a see-through edge does not darken what it meets.
  const a = new Float32Array(data.length);
  for (let i = 0; i < data.length; i += 4) {
    const alpha = data[i + 3] / 255;
    a[i] = data[i] * alpha;
    a[i + 1] = data[i + 1] * alpha;
    a[i + 2] = data[i + 2] * alpha;
    a[i + 3] = data[i + 3];
  }
  const b = new Float32Array(data.length);
  for (const size of gaussBoxes(sigma)) {
    const r = (size - 1) / 2;
    boxPass(a, b, w, h, r, true);
    boxPass(b, a, w, h, r, false);
  }
  for (let i = 0; i < data.length; i += 4) {
    const alpha = a[i + 3];
    const k = alpha > 0 ? 255 / alpha : 0;
    data[i] = a[i] * k;
    data[i + 1] = a[i + 1] * k;
    data[i + 2] = a[i + 2] * k;
    data[i + 3] = alpha;
  }
}

/** Whether the surface blurs by itself with `filter`. */
export function hasFilter(ctx: SoftCtx): boolean {
  return typeof ctx.filter === 'string';
}

/**
 * Draws `source` into `ctx` at (x, y) with size w × h, softened by sigma pixels; the surface
 * holds nothing else where it lands (it is cleared first there), so its pixels can be softened
 * in place where there is no filter.
 */
export function drawSoftened(
  ctx: SoftCtx,
  source: CanvasImageSource,
  x: number,
  y: number,
  w: number,
  h: number,
  sigma: number,
  box: { x: number; y: number; w: number; h: number },
): void {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(box.x, box.y, box.w, box.h);
  if (hasFilter(ctx)) {
    ctx.filter = `blur(${sigma}px)`;
    ctx.drawImage(source, x, y, w, h);
    ctx.filter = 'none';
    return;
  }
  ctx.drawImage(source, x, y, w, h);
  const pixels = ctx.getImageData(box.x, box.y, box.w, box.h);
  blurPixels(pixels.data, box.w, box.h, sigma);
  ctx.putImageData(pixels, box.x, box.y);
}
