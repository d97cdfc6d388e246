// Colour symbols: a white shape on each bubble colour, so colours can be told apart without
// seeing them. Six plain shapes, none a star (a star marks a star bubble), each bold enough to
// stay apart on the smallest bubbles; the shape follows the colour index.
import type { MakeCanvas } from './sprites';

type Ctx = CanvasRenderingContext2D;

export const SYMBOL_SHAPES = ['dot', 'square', 'triangle', 'diamond', 'cross', 'plus'] as const;
export type SymbolShape = (typeof SYMBOL_SHAPES)[number];

export const shapeOf = (c: number): SymbolShape => SYMBOL_SHAPES[((c % 6) + 6) % 6];

const FILL = '#ffffff';
const EDGE = 'rgba(20,10,40,.6)';

/** Traces the shape centred on (x, y) with half-size s (its box is 2s wide). */
export function tracePath(ctx: Ctx, shape: SymbolShape, x: number, y: number, s: number): void {
  ctx.beginPath();
  switch (shape) {
    case 'dot':
      ctx.arc(x, y, 0.9 * s, 0, Math.PI * 2);
      break;
    case 'square': {
      const h = 0.8 * s;
      ctx.moveTo(x - h, y - h);
      ctx.lineTo(x + h, y - h);
      ctx.lineTo(x + h, y + h);
      ctx.lineTo(x - h, y + h);
      ctx.closePath();
      break;
    }
    case 'triangle':
      ctx.moveTo(x, y - s);
      ctx.lineTo(x + s, y + 0.8 * s);
      ctx.lineTo(x - s, y + 0.8 * s);
      ctx.closePath();
      break;
    case 'diamond':
      ctx.moveTo(x, y - s);
      ctx.lineTo(x + 0.8 * s, y);
      ctx.lineTo(x, y + s);
      ctx.lineTo(x - 0.8 * s, y);
      ctx.closePath();
      break;
    case 'cross':
    case 'plus': {
      // Two bars a third of the box thick; the cross is the plus turned by 45°.
      const turn = shape === 'cross' ? Math.PI / 4 : 0;
      const a = 0.34 * s;
      const b = shape === 'cross' ? 1.1 * s : s;
      const pts = [
        [-a, -b], [a, -b], [a, -a], [b, -a], [b, a], [a, a],
        [a, b], [-a, b], [-a, a], [-b, a], [-b, -a], [-a, -a],
      ];
      const cos = Math.cos(turn);
      const sin = Math.sin(turn);
      pts.forEach(([px, py], i) => {
        const X = x + px * cos - py * sin;
        const Y = y + px * sin + py * cos;
        if (i === 0) ctx.moveTo(X, Y);
        else ctx.lineTo(X, Y);
      });
      ctx.closePath();
      break;
    }
  }
}

/**
 * The symbol of colour `c` on a bubble of diameter d centred on (x, y). On a star bubble the
 * star marker holds the middle, so the symbol sits smaller in the lower right.
 */
export function drawSymbol(ctx: Ctx, c: number, x: number, y: number, d: number, star = false): void {
  const s = star ? 0.12 * d : 0.24 * d;
  const cx = star ? x + 0.26 * d : x;
  const cy = star ? y + 0.26 * d : y;
  tracePath(ctx, shapeOf(c), cx, cy, s);
  ctx.lineJoin = 'round';
  ctx.lineWidth = Math.max(1, 0.05 * d);
  ctx.strokeStyle = EDGE;
  ctx.stroke();
  ctx.fillStyle = FILL;
  ctx.fill();
}

/**
 * Bubble sprites with their symbol drawn in, one per colour and kind, made from the plain
 * sprite once and remade only when that sprite is (a new size, a picture that arrived).
 */
export class MarkedSprites {
  private readonly made = new Map<number, { base: HTMLCanvasElement; marked: HTMLCanvasElement }>();

  constructor(private readonly makeCanvas: MakeCanvas) {}

  lookup(base: HTMLCanvasElement, c: number, star: boolean): HTMLCanvasElement | null {
    const key = 2 * c + (star ? 1 : 0);
    const hit = this.made.get(key);
    if (hit && hit.base === base && hit.marked.width === base.width) return hit.marked;
    const marked = this.makeCanvas(base.width, base.height);
    const ctx = marked.getContext('2d');
    if (!ctx) return null;
    ctx.drawImage(base, 0, 0);
    const q = base.width;
    drawSymbol(ctx, c, q / 2, q / 2, q, star);
    this.made.set(key, { base, marked });
    return marked;
  }
}
