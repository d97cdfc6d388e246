// The full-window surface the seasonal particles fall over: one effect at a time, its sprites
// drawn once, and exactly one frame loop, which does nothing while the page is hidden.
import type { Palette } from '../calendar';
import { drawSoftened, SHADE_TINT } from '../../host/soft';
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
  /**
   * Whether the particles are seen through a card's shade just now; they are then drawn
   * softened by the shade's blur, which no longer reaches them (absent: never).
   */
  softened?(): boolean;
  /**
   * The darkening the particles take on themselves while the shade over them is clear, or null
   * while the shade darkens them.
   */
  tint?(): string | null;
  /**
   * The sprite drawn `side` pixels wide and softened, with `pad` pixels of room on every side,
   * and darkened by `tint` when one is given.
   */
  soften?(sprite: CanvasImageSource, side: number, pad: number, tint: string | null): CanvasImageSource | null;
}

/** The softening of particles seen through a card's shade, in pixels, and the room it needs. */
export const SOFT_BLUR = 3;
export const SOFT_PAD = 3 * SOFT_BLUR;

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
  /** Softened sprites by sprite index and whole drawn size, made as particles need them. */
  private readonly soft = new Map<string, CanvasImageSource | null>();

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
    this.soft.clear();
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

  /** The sprite softened at this particle's whole size, made on first need and kept per effect. */
  private softSprite(k: number, sprite: CanvasImageSource, r: number, tint: string | null): CanvasImageSource | null {
    const side = Math.max(1, Math.round(2 * r));
    const key = `${k}:${side}:${tint ?? ''}`;
    let soft = this.soft.get(key);
    if (soft === undefined) {
      soft = this.env.soften?.(sprite, side, SOFT_PAD, tint) ?? null;
      this.soft.set(key, soft);
    }
    return soft;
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
    const softened = this.env.softened?.() === true && this.env.soften !== undefined;
    const tint = softened ? (this.env.tint?.() ?? null) : null;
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
      const soft = softened ? this.softSprite(p.k, sprite, p.r, tint) : null;
      if (soft) {
        // Made at a whole size; scaled to this particle's own, its blur changes by under 4 %.
        const side = Math.max(1, Math.round(2 * p.r));
        const half = ((side + 2 * SOFT_PAD) * p.r) / side;
        ctx.drawImage(soft, -half, -half, 2 * half, 2 * half);
      } else {
        ctx.drawImage(sprite, -p.r, -p.r, 2 * p.r, 2 * p.r);
      }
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
    // The level host marks the page while one of its cards is open.
    softened: () => doc.body.classList.contains('m3-shaded'),
    tint: () => (doc.body.classList.contains('m3-hud-still') ? SHADE_TINT : null),
    soften: (sprite, side, pad, tint) => {
      const canvas = doc.createElement('canvas');
      canvas.width = side + 2 * pad;
      canvas.height = side + 2 * pad;
      const ctx = canvas.getContext('2d');
      if (!ctx) return null;
      drawSoftened(ctx, sprite, pad, pad, side, side, SOFT_BLUR, { x: 0, y: 0, w: canvas.width, h: canvas.height });
      if (tint) {
        // Over the drawn pixels only: their colour moves toward the shade's, their opacity stays.
        ctx.globalCompositeOperation = 'source-atop';
        ctx.fillStyle = tint;
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        ctx.globalCompositeOperation = 'source-over';
      }
      return canvas;
    },
  });
  win.addEventListener('resize', () => overlay.resize());
  doc.addEventListener('visibilitychange', () => {
    if (!doc.hidden) overlay.shown();
  });
  return overlay;
}
