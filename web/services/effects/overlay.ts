// The full-window surface the seasonal particles fall over: one effect at a time, its sprites
// drawn once, and exactly one frame loop, which does nothing while the page is hidden.
import type { Palette } from '../calendar';
import { drawMotif, type Ctx2D } from './motifs';
import { drawAngle, kindRow, particleCount, spawn, spriteList, step, type Particle } from './particles';

export const SPRITE_SIZE = 48;

/** What the overlay draws with each frame. */
export type OverlayCtx = Pick<CanvasRenderingContext2D, 'clearRect' | 'drawImage' | 'setTransform' | 'globalAlpha'>;

export interface OverlaySurface {
  width: number;
  height: number;
  classList: { add(name: string): void; remove(name: string): void };
}

/** The edges the overlay needs: a frame clock, the window size, visibility and randomness. */
export interface OverlayEnv {
  surface: OverlaySurface;
  ctx: OverlayCtx | null;
  requestFrame(run: (t: number) => void): number;
  cancelFrame(id: number): void;
  /** Milliseconds on the frame clock's scale. */
  now(): number;
  size(): { W: number; H: number };
  hidden(): boolean;
  /** Whether the system asks for reduced motion (read once, at creation). */
  reduce: boolean;
  random(): number;
  /** A 48 × 48 image of the motif in that colour with b as its second colour. */
  sprite(motif: string, colour: string, b: string): CanvasImageSource | null;
}

export class EffectsOverlay {
  kind = 'none';
  sprites: (CanvasImageSource | null)[] = [];
  ps: Particle[] = [];
  last = 0;
  pending: number | null = null;
  W = 0;
  H = 0;
  readonly reduce: boolean;
  /** Counts every `set`, so a frame of an older effect that still arrives stops at once. */
  private run = 0;

  constructor(private readonly env: OverlayEnv) {
    this.reduce = env.reduce;
    this.resize();
  }

  /** Fits the surface to the window; the particles stay where they are. */
  resize(): void {
    const { W, H } = this.env.size();
    this.W = W;
    this.H = H;
    this.env.surface.width = W;
    this.env.surface.height = H;
  }

  /** Called when the page shows again: the time spent hidden is not a step. */
  shown(): void {
    this.last = this.env.now();
  }

  /** Starts the effect of that kind (the motif plays no part: each kind has its own), or hides. */
  set(kind: string, palette: Palette, _motif: string, golden: boolean): void {
    const k = this.reduce ? 'none' : kind;
    this.run++;
    this.ps = [];
    this.sprites = [];
    if (this.pending !== null) this.env.cancelFrame(this.pending);
    this.pending = null;
    this.env.ctx?.clearRect(0, 0, this.W, this.H);
    this.kind = k;
    if (k === 'none') {
      this.env.surface.classList.add('off');
      return;
    }
    this.env.surface.classList.remove('off');
    this.sprites = spriteList(k, palette, golden).map((s) => this.env.sprite(s.motif, s.colour, s.b));
    const n = particleCount(k, this.W, this.H);
    for (let i = 0; i < n; i++) this.ps.push(spawn(k, this.W, this.H, this.sprites.length, true, this.env.random));
    this.last = this.env.now();
    const run = this.run;
    const frame = (t: number) => {
      if (run !== this.run) return;
      this.pending = null;
      this.frame(t);
      this.pending = this.env.requestFrame(frame);
    };
    this.pending = this.env.requestFrame(frame);
  }

  /** One frame at time t (milliseconds). */
  frame(t: number): void {
    const dt = Math.min(0.05, Math.max(0, (t - this.last) / 1000));
    this.last = t;
    if (this.env.hidden()) return;
    const ctx = this.env.ctx;
    const { W, H } = this;
    ctx?.setTransform(1, 0, 0, 1, 0, 0);
    ctx?.clearRect(0, 0, W, H);
    const row = kindRow(this.kind);
    if (ctx) ctx.globalAlpha = row.alpha;
    for (let i = 0; i < this.ps.length; i++) {
      const p = this.ps[i];
      if (!step(p, dt, W, H)) {
        this.ps[i] = spawn(this.kind, W, H, this.sprites.length, false, this.env.random);
        continue;
      }
      const sprite = this.sprites[p.k];
      if (!ctx || !sprite) continue;
      const angle = drawAngle(row, p);
      const c = Math.cos(angle);
      const s = Math.sin(angle);
      ctx.setTransform(c, s, -s, c, p.x, p.y);
      ctx.drawImage(sprite, -p.r, -p.r, 2 * p.r, 2 * p.r);
    }
    if (ctx) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
    }
  }
}

/** A sprite canvas of the page: the motif at the centre, size 20. */
export function pageSprite(doc: Document): OverlayEnv['sprite'] {
  return (motif, colour, b) => {
    const canvas = doc.createElement('canvas');
    canvas.width = SPRITE_SIZE;
    canvas.height = SPRITE_SIZE;
    const ctx = canvas.getContext('2d') as Ctx2D | null;
    if (!ctx) return null;
    drawMotif(ctx, motif, SPRITE_SIZE / 2, SPRITE_SIZE / 2, 20, colour, b);
    return canvas;
  };
}

/** Whether the system asks for reduced motion. */
export function prefersReducedMotion(win: Window): boolean {
  try {
    return win.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;
  } catch {
    return false;
  }
}

/** Creates `#zq-fx` in the page and the overlay that draws on it. */
export function createPageOverlay(win: Window): EffectsOverlay {
  const doc = win.document;
  const canvas = doc.createElement('canvas');
  canvas.id = 'zq-fx';
  canvas.setAttribute('aria-hidden', 'true');
  canvas.className = 'off';
  doc.body.appendChild(canvas);
  const overlay = new EffectsOverlay({
    surface: canvas,
    ctx: canvas.getContext('2d'),
    requestFrame: (run) => win.requestAnimationFrame(run),
    cancelFrame: (id) => win.cancelAnimationFrame(id),
    now: () => win.performance.now(),
    size: () => ({ W: win.innerWidth, H: win.innerHeight }),
    hidden: () => doc.hidden === true,
    reduce: prefersReducedMotion(win),
    random: Math.random,
    sprite: pageSprite(doc),
  });
  win.addEventListener('resize', () => overlay.resize());
  doc.addEventListener('visibilitychange', () => {
    if (!doc.hidden) overlay.shown();
  });
  return overlay;
}
