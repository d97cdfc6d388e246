// What falls (or rises) over the game for each effect kind, how many particles a window holds,
// where a particle starts and how it moves. Pure: the random source is handed in.
import type { Palette } from '../calendar';

export type Motion = 'falls' | 'slow' | 'rises';
export type Turning = 'spins' | 'sways';

export interface KindRow {
  motifs: string[];
  /** Primary colours of the sprites, from the colours A and B and the palette. */
  colours: (a: string, b: string, p: Palette) => string[];
  /** Half the drawn size for a uniform u. */
  size: (u: number) => number;
  motion: Motion;
  alpha: number;
  turning: Turning;
}

export interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  r: number;
  rot: number;
  vr: number;
  /** Index of the sprite. */
  k: number;
  /** Phase, seconds. */
  ph: number;
}

const both = (a: string, b: string) => [a, b];

export const KINDS: Record<string, KindRow> = {
  snow: { motifs: ['snowflake'], colours: both, size: (u) => 4 + 7 * u, motion: 'falls', alpha: 0.8, turning: 'spins' },
  petals: { motifs: ['blossom'], colours: both, size: (u) => 6 + 7 * u, motion: 'falls', alpha: 0.8, turning: 'spins' },
  sunbeams: { motifs: ['sun'], colours: both, size: (u) => 10 + 14 * u, motion: 'rises', alpha: 0.22, turning: 'spins' },
  leaves: {
    motifs: ['leaf'],
    colours: (_a, _b, p) => [p.base, p.accent, '#e8b030'],
    size: (u) => 6 + 7 * u,
    motion: 'falls',
    alpha: 0.8,
    turning: 'spins',
  },
  confetti: {
    motifs: ['confetti', 'firework'],
    colours: (_a, _b, p) => [p.accent, p.glow, p.base, '#7ee0a8'],
    size: (u) => 6 + 7 * u,
    motion: 'falls',
    alpha: 0.8,
    turning: 'spins',
  },
  bats: {
    motifs: ['bat', 'pumpkin'],
    colours: (_a, _b, p) => ['#1a1024', p.base],
    size: (u) => 8 + 8 * u,
    motion: 'slow',
    alpha: 0.8,
    turning: 'sways',
  },
  stars: { motifs: ['star', 'crescent'], colours: both, size: (u) => 6 + 7 * u, motion: 'falls', alpha: 0.8, turning: 'spins' },
  lanterns: { motifs: ['lantern', 'star'], colours: both, size: (u) => 9 + 8 * u, motion: 'rises', alpha: 0.75, turning: 'sways' },
};

/** Any other kind name draws falling sun sprites. */
export const DEFAULT_KIND: KindRow = {
  motifs: ['sun'],
  colours: both,
  size: (u) => 6 + 7 * u,
  motion: 'falls',
  alpha: 0.8,
  turning: 'spins',
};

export function kindRow(kind: string): KindRow {
  return Object.prototype.hasOwnProperty.call(KINDS, kind) ? KINDS[kind] : DEFAULT_KIND;
}

export const GOLDEN_A = '#ffe48a';
export const GOLDEN_B = '#e0a225';

/** The two colours of an effect: the palette's light and accent, or gold for the golden variant. */
export function effectColours(palette: Palette, golden: boolean): { a: string; b: string } {
  return golden ? { a: GOLDEN_A, b: GOLDEN_B } : { a: palette.light, b: palette.accent };
}

/** One sprite per motif, and within it per primary colour, in table order. */
export function spriteList(kind: string, palette: Palette, golden: boolean): { motif: string; colour: string; b: string }[] {
  const row = kindRow(kind);
  const { a, b } = effectColours(palette, golden);
  const colours = row.colours(a, b, palette);
  return row.motifs.flatMap((motif) => colours.map((colour) => ({ motif, colour, b })));
}

/** At most 46 particles, one per 26,000 square pixels, and two fifths of that for sunbeams. */
export function particleCount(kind: string, W: number, H: number): number {
  const n = Math.min(46, (W * H) / 26000) * (kind === 'sunbeams' ? 0.4 : 1);
  return Math.max(0, Math.round(n));
}

/** A new particle: anywhere in the window at first, else just outside the edge it enters from. */
export function spawn(kind: string, W: number, H: number, sprites: number, initial: boolean, random: () => number): Particle {
  const row = kindRow(kind);
  const x = W * random();
  const y = initial ? H * random() : row.motion === 'rises' ? H + 20 : -20;
  const vx = (random() - 0.5) * (kind === 'bats' ? 60 : 18);
  const speed = row.motion === 'slow' ? 10 : 18 + 30 * random();
  const vy = row.motion === 'rises' ? -speed : speed;
  const r = row.size(random());
  const rot = 6 * random();
  const vr = (random() - 0.5) * 1.5;
  const k = Math.min(sprites - 1, Math.floor(random() * sprites));
  const ph = 6 * random();
  return { x, y, vx, vy, r, rot, vr, k, ph };
}

/** Moves the particle by dt seconds; reports whether it is still inside the window's margin. */
export function step(p: Particle, dt: number, W: number, H: number): boolean {
  p.ph += dt;
  p.x += (p.vx + 12 * Math.sin(1.3 * p.ph)) * dt;
  p.y += p.vy * dt;
  p.rot += p.vr * dt;
  return !(p.y > H + 30 || p.y < -40 || p.x < -40 || p.x > W + 40);
}

/** The angle a particle is drawn at. */
export function drawAngle(row: KindRow, p: Particle): number {
  return row.turning === 'sways' ? 0.2 * Math.sin(p.ph) : p.rot;
}
