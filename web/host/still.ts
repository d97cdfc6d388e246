// The picture behind an open card: a still of the game canvas with a picture of the heads-up
// display over it, softened once by the card shade's 3 px when the card opens (again only when
// either changes), shown above both. Blurring the whole window behind the shade in every frame,
// as a backdrop filter (or any live blur) does while the particles fall, cost most of each frame.
import { drawSoftened, type SoftCtx } from './soft';

/** The shade's blur, in window pixels. */
export const SHADE_BLUR = 3;

export interface StillSurface {
  width: number;
  height: number;
  getContext(kind: '2d', options?: { alpha?: boolean }): SoftCtx | null;
}

export class Still {
  private readonly ctx: SoftCtx | null;
  private scratch: StillSurface | null = null;

  /** `make` gives a fresh offscreen surface; `still` is the shown one. */
  constructor(
    private readonly still: StillSurface,
    private readonly make: () => StillSurface,
  ) {
    // Opaque: it covers the game canvas completely, which then need not be composited at all.
    this.ctx = still.getContext('2d', { alpha: false });
  }

  /**
   * Softens what `source` shows, with `over` drawn on top of it first and `tint` over the result, (w × h device pixels, `ratio` device pixels per window pixel) into
   * the still. Beyond its edges the picture is taken to go on as its edge pixels do, so the border
   * does not fade to black.
   */
  take(
    source: CanvasImageSource,
    w: number,
    h: number,
    ratio: number,
    over: CanvasImageSource | null = null,
    tint: string | null = null,
  ): void {
    const ctx = this.ctx;
    if (!ctx || w <= 0 || h <= 0) return;
    const sigma = SHADE_BLUR * ratio;
    const pad = Math.ceil(3 * sigma);
    if (this.still.width !== w || this.still.height !== h) {
      this.still.width = w;
      this.still.height = h;
    }
    const scratch = (this.scratch ??= this.make());
    if (scratch.width !== w + 2 * pad || scratch.height !== h + 2 * pad) {
      scratch.width = w + 2 * pad;
      scratch.height = h + 2 * pad;
    }
    const s = scratch.getContext('2d');
    if (!s) return;
    s.setTransform(1, 0, 0, 1, 0, 0);
    s.clearRect(0, 0, w + 2 * pad, h + 2 * pad);
    s.drawImage(source, 0, 0, w, h, pad, pad, w, h);
    if (over) s.drawImage(over, pad, pad, w, h);
    // The edge rows and columns stretched over the padding, and the corner pixels into the corners.
    const me = scratch as unknown as CanvasImageSource;
    const x1 = pad + w - 1;
    const y1 = pad + h - 1;
    s.drawImage(me, pad, pad, w, 1, pad, 0, w, pad);
    s.drawImage(me, pad, y1, w, 1, pad, pad + h, w, pad);
    s.drawImage(me, pad, 0, 1, h + 2 * pad, 0, 0, pad, h + 2 * pad);
    s.drawImage(me, x1, 0, 1, h + 2 * pad, pad + w, 0, pad, h + 2 * pad);
    drawSoftened(ctx, scratch as unknown as CanvasImageSource, -pad, -pad, w + 2 * pad, h + 2 * pad, sigma, {
      x: 0,
      y: 0,
      w,
      h,
    });
    if (tint) {
      ctx.fillStyle = tint;
      ctx.fillRect(0, 0, w, h);
    }
  }
}
