// Bubble pictures scaled once per pixel size, so drawing a bubble is one copy of a ready square.

/** Makes an offscreen surface of the given device-pixel size. */
export type MakeCanvas = (width: number, height: number) => HTMLCanvasElement;

/** A picture that is still loading, or failed to, is not drawn. */
export const ready = (p: HTMLImageElement | null | undefined): p is HTMLImageElement =>
  !!p && p.complete && p.naturalWidth > 0;

export class SpriteCache {
  private sized: (HTMLCanvasElement | null)[];
  private sizedFor = 0;

  constructor(
    private readonly pictures: (HTMLImageElement | null)[],
    private readonly makeCanvas: MakeCanvas,
  ) {
    this.sized = pictures.map(() => null);
  }

  /**
   * The sprite of colour `c` for bubbles of radius R logical pixels at `dpr`, or null while its
   * picture is missing, loading or broken. Nothing is remembered for a picture that is not ready,
   * so the sprite appears by itself once the picture arrives.
   */
  lookup(c: number, R: number, dpr: number): HTMLCanvasElement | null {
    const q = Math.round(2 * R * dpr);
    if (q !== this.sizedFor) {
      this.sized.fill(null);
      this.sizedFor = q;
    }
    const hit = this.sized[c];
    if (hit) return hit;
    const picture = this.pictures[c];
    if (!ready(picture) || q <= 0) return null;
    const canvas = this.makeCanvas(q, q);
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    ctx.drawImage(picture, 0, 0, q, q);
    this.sized[c] = canvas;
    return canvas;
  }
}
