// Drawing primitives of the play view. Each takes the surface and plain numbers in logical
// pixels; none keeps state, so the view decides what is drawn and in which order.
import type { FloatingWord } from './effects';
import { wordAlpha, wordSize, wordY } from './effects';
import type { Point } from '../rules';

type Ctx = CanvasRenderingContext2D;

const TAU = Math.PI * 2;
const NO_DASH: number[] = [];
const GUIDE_DASH = [4, 4];
const DANGER_DASH = [8, 8];
/** Distance between aim guide dots along the path, in board units. */
export const DOT_STEP = 1.2;

export const font = (weight: number, px: number): string => `${weight} ${px}px Fredoka, sans-serif`;

export function roundedRect(ctx: Ctx, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

export function disc(ctx: Ctx, x: number, y: number, r: number, fill: string | CanvasGradient): void {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, TAU);
  ctx.fillStyle = fill;
  ctx.fill();
}

/** The ten-point star that marks a star bubble, sized from the bubble's drawn diameter. */
export function starMarker(ctx: Ctx, x: number, y: number, d: number): void {
  const outer = 0.28 * d;
  const inner = 0.45 * outer;
  ctx.beginPath();
  for (let i = 0; i < 10; i++) {
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    const r = i % 2 === 0 ? outer : inner;
    if (i === 0) ctx.moveTo(x + r * Math.cos(a), y + r * Math.sin(a));
    else ctx.lineTo(x + r * Math.cos(a), y + r * Math.sin(a));
  }
  ctx.closePath();
  ctx.fillStyle = '#fff6b0';
  ctx.fill();
  ctx.strokeStyle = '#b8780a';
  ctx.lineWidth = 2;
  ctx.stroke();
}

const ORB_STOPS: [number, string][] = [
  [0, '#ff4d5e'],
  [0.2, '#ffd23a'],
  [0.4, '#38d16b'],
  [0.6, '#3aa0ff'],
  [0.8, '#d65cff'],
  [1, '#ff4d5e'],
];

/** The rainbow bubble: its colours turn clockwise at 2 radians per second of view time. */
export function orb(ctx: Ctx, x: number, y: number, r: number, t: number): void {
  const g = ctx.createConicGradient(2 * t, x, y);
  for (const [offset, color] of ORB_STOPS) g.addColorStop(offset, color);
  disc(ctx, x, y, 0.95 * r, g);
}

/**
 * Dots every 1.2 units of path length from the shooter (the first at 1.2), with a wave of
 * brightness running along them. The path is in board units; R, ox and oy place it on screen.
 */
export function guideDots(ctx: Ctx, path: Point[], R: number, ox: number, oy: number, t: number): void {
  ctx.fillStyle = 'rgba(255,255,255,.75)';
  const r = 0.16 * R;
  let before = 0;
  for (let i = 0; i + 1 < path.length; i++) {
    const a = path[i];
    const b = path[i + 1];
    const u = Math.hypot(b.x - a.x, b.y - a.y);
    for (let o = DOT_STEP - (before % DOT_STEP); o < u; o += DOT_STEP) {
      const f = o / u;
      ctx.globalAlpha = 0.35 + 0.5 * Math.abs(Math.sin(3 * t - 0.3 * (before + o)));
      ctx.beginPath();
      ctx.arc(ox + (a.x + (b.x - a.x) * f) * R, oy + (a.y + (b.y - a.y) * f) * R, r, 0, TAU);
      ctx.fill();
    }
    before += u;
  }
  ctx.globalAlpha = 1;
}

export function targetCircle(ctx: Ctx, x: number, y: number, R: number): void {
  ctx.beginPath();
  ctx.arc(x, y, 0.92 * R, 0, TAU);
  ctx.strokeStyle = 'rgba(255,255,255,.7)';
  ctx.lineWidth = 2;
  ctx.setLineDash(GUIDE_DASH);
  ctx.stroke();
  ctx.setLineDash(NO_DASH);
}

/** The barrel's metal sheen runs across its width; it depends only on R. */
export function barrelGradient(ctx: Ctx, R: number): CanvasGradient {
  const g = ctx.createLinearGradient(-0.5 * R, 0, 0.5 * R, 0);
  g.addColorStop(0, '#9aa7c7');
  g.addColorStop(0.5, '#f4f6ff');
  g.addColorStop(1, '#7a86a8');
  return g;
}

/** Barrel along the aim, then the base's shadow and the base, which hides the barrel's inner end. */
export function shooter(
  ctx: Ctx,
  x: number,
  y: number,
  R: number,
  aim: number,
  base: string,
  barrel: CanvasGradient,
): void {
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(aim + Math.PI / 2);
  roundedRect(ctx, -0.45 * R, -2.6 * R, 0.9 * R, 2.2 * R, 0.3 * R);
  ctx.fillStyle = barrel;
  ctx.fill();
  ctx.restore();
  disc(ctx, x, y + 3, 1.45 * R, 'rgba(0,0,0,.3)');
  disc(ctx, x, y, 1.45 * R, base);
  ctx.strokeStyle = 'rgba(255,255,255,.5)';
  ctx.lineWidth = 3;
  ctx.stroke();
}

/** A pulsing ring and the bomb glyph over the loaded bubble. */
export function bombMarker(ctx: Ctx, x: number, y: number, R: number, t: number): void {
  ctx.beginPath();
  ctx.arc(x, y, R * (1.05 + 0.08 * Math.sin(8 * t)), 0, TAU);
  ctx.strokeStyle = '#fff';
  ctx.lineWidth = 3;
  ctx.stroke();
  centredText(ctx, '💣', x, y, font(700, R), '#fff');
}

export function centredText(ctx: Ctx, text: string, x: number, y: number, typeface: string, fill: string): void {
  ctx.font = typeface;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = fill;
  ctx.fillText(text, x, y);
}

/** An outlined word with a warm vertical gradient; all words share one place. */
export function floatingWord(ctx: Ctx, w: FloatingWord, W: number, H: number): void {
  const size = wordSize(w);
  const x = W / 2;
  const y = wordY(w, H);
  ctx.globalAlpha = wordAlpha(w);
  ctx.font = font(700, size);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineJoin = 'round';
  ctx.lineWidth = 8;
  ctx.strokeStyle = 'rgba(40,10,60,.75)';
  ctx.strokeText(w.text, x, y);
  const g = ctx.createLinearGradient(0, y - size / 2, 0, y + size / 2);
  g.addColorStop(0, '#fff7b0');
  g.addColorStop(1, '#ffb52e');
  ctx.fillStyle = g;
  ctx.fillText(w.text, x, y);
  ctx.globalAlpha = 1;
}

export interface BackgroundSpec {
  W: number;
  H: number;
  R: number;
  ox: number;
  oy: number;
  bg: [string, string];
  scene: CanvasImageSource | null;
  board: string;
  panelHeight: number;
  dangerY: number;
}

/** Everything behind the bubbles that changes only with the window size or the board colour. */
export function background(ctx: Ctx, s: BackgroundSpec): void {
  const sky = ctx.createLinearGradient(0, 0, 0, s.H);
  sky.addColorStop(0, s.bg[0]);
  sky.addColorStop(1, s.bg[1]);
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, s.W, s.H);
  if (s.scene) {
    const q = Math.max(s.W, 0.62 * s.H);
    ctx.drawImage(s.scene, (s.W - q) / 2, 0.3 * s.H - 0.6 * q, q, q);
  }
  if (s.R <= 0) return;
  ctx.save();
  ctx.globalAlpha = 0.85;
  ctx.shadowColor = 'rgba(0,0,0,.4)';
  ctx.shadowBlur = 20;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
  roundedRect(ctx, s.ox - 6, s.oy - 6, 22 * s.R + 12, s.panelHeight * s.R + 12, 16);
  ctx.fillStyle = s.board;
  ctx.fill();
  ctx.restore();
  const y = s.oy + s.dangerY * s.R;
  ctx.beginPath();
  ctx.moveTo(s.ox, y);
  ctx.lineTo(s.ox + 22 * s.R, y);
  ctx.strokeStyle = 'rgba(255,90,110,.55)';
  ctx.lineWidth = 2;
  ctx.setLineDash(DANGER_DASH);
  ctx.stroke();
  ctx.setLineDash(NO_DASH);
}
