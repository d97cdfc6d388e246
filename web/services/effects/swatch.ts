// The square previews of seasons and looks: a rounded tile in the palette's gradient, a faint
// scatter of the motif, the motif itself in the middle, and a gold rim for looks every player owns.
import type { Palette } from '../calendar';
import { drawMotif, type Ctx2D } from './motifs';

export type SwatchCtx = Ctx2D & Pick<CanvasRenderingContext2D, 'createLinearGradient' | 'arcTo'>;

export const GOLD_RIM = '#ffe48a';

/** Styles whose swatch carries the gold rim. */
export function hasGoldRim(style: string): boolean {
  return style === 'deluxe' || style === 'supporter';
}

function roundedRect(ctx: SwatchCtx, x: number, y: number, w: number, h: number, r: number): void {
  const radius = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
}

/** Where the six faint motifs sit, in fractions of the width and height. */
export const SCATTER: [number, number][] = [0, 1, 2, 3, 4, 5].map((a) => [((37 * a) % 100) / 100, ((61 * a) % 100) / 100]);

export function drawSwatch(ctx: SwatchCtx, w: number, h: number, palette: Palette, motif: string, style: string): void {
  const small = Math.min(w, h);
  ctx.save();
  const gradient = ctx.createLinearGradient(0, 0, w, h);
  gradient.addColorStop(0, palette.base);
  gradient.addColorStop(1, palette.deep);
  ctx.fillStyle = gradient;
  ctx.beginPath();
  roundedRect(ctx, 0, 0, w, h, 0.16 * small);
  ctx.fill();
  if (hasGoldRim(style)) {
    ctx.strokeStyle = GOLD_RIM;
    ctx.lineWidth = Math.max(2, 0.05 * w);
    ctx.beginPath();
    roundedRect(ctx, 2, 2, w - 4, h - 4, 0.14 * small);
    ctx.stroke();
  }
  ctx.globalAlpha = 0.18;
  for (const [fx, fy] of SCATTER) drawMotif(ctx, motif, fx * w, fy * h, 0.12 * w, palette.light);
  ctx.globalAlpha = 1;
  drawMotif(ctx, motif, w / 2, h / 2, 0.3 * small, palette.light, palette.accent);
  ctx.restore();
}
