// Sparkle looks during play: a pop lights a soft glow (`fx0`) behind each popping bubble and
// throws a few twinkles (`fx1`), both in the Look record's `glow` colour. The pictures are tinted
// once per colour and kept; a frame only copies them.
import type { MakeCanvas } from './sprites';
import { ready } from './sprites';

type Ctx = CanvasRenderingContext2D;

/** The two sparkle pictures, white so any colour can tint them. */
export interface SparklePictures {
  glow: HTMLImageElement | null;
  spark: HTMLImageElement | null;
}

/** A glow behind a popping bubble, in screen pixels fixed at the landing. */
export interface Halo {
  x: number;
  y: number;
  life: number;
}

/** A twinkle thrown off by a pop. */
export interface Glint {
  x: number;
  y: number;
  vx: number;
  vy: number;
  life: number;
  rot: number;
  vr: number;
}

export const HALO_LIFE = 0.35;
export const GLINT_LIFE = 0.6;
const GLINTS_PER_POP = 3;
const GLINT_SPEED = 90;
const GLINT_GRAVITY = 220;

export function addSparkle(halos: Halo[], glints: Glint[], x: number, y: number, random: () => number): void {
  halos.push({ x, y, life: 0 });
  for (let i = 0; i < GLINTS_PER_POP; i++) {
    const phi = random() * Math.PI * 2;
    const speed = GLINT_SPEED * (0.6 + 0.8 * random());
    glints.push({
      x,
      y,
      vx: speed * Math.cos(phi),
      vy: speed * Math.sin(phi) - 60,
      life: 0,
      rot: random() * Math.PI,
      vr: (random() - 0.5) * 6,
    });
  }
}

/** The glow swells from 2.4 to 3.4 bubble radii while it fades. */
export const haloSize = (h: Halo, R: number): number => R * (2.4 + h.life / HALO_LIFE);
export const haloAlpha = (h: Halo): number => Math.max(0, 0.9 * (1 - h.life / HALO_LIFE));
export const glintAlpha = (g: Glint): number => Math.max(0, 1 - g.life / GLINT_LIFE);
export const glintSize = (g: Glint, R: number): number => R * (1.3 - 0.6 * (g.life / GLINT_LIFE));

export function ageGlint(g: Glint, dt: number): void {
  g.life += dt;
  g.x += g.vx * dt;
  g.y += g.vy * dt;
  g.vy += GLINT_GRAVITY * dt;
  g.rot += g.vr * dt;
}

export function pruneAged<T extends { life: number }>(list: T[], life: number): void {
  let keep = 0;
  for (let i = 0; i < list.length; i++) if (list[i].life < life) list[keep++] = list[i];
  list.length = keep;
}

/**
 * A white picture tinted with a colour: multiplied by it, then cut back to the picture's own
 * shape. Made once per picture and colour; asking again with the same colour costs nothing.
 */
export class TintCache {
  private readonly made = new Map<HTMLImageElement, { colour: string; canvas: HTMLCanvasElement }>();

  constructor(private readonly makeCanvas: MakeCanvas) {}

  get(picture: HTMLImageElement | null, colour: string): HTMLCanvasElement | null {
    if (!ready(picture)) return null;
    const hit = this.made.get(picture);
    if (hit && hit.colour === colour) return hit.canvas;
    const w = picture.naturalWidth;
    const h = picture.naturalHeight || w;
    const canvas = hit?.canvas ?? this.makeCanvas(w, h);
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.globalCompositeOperation = 'source-over';
    ctx.drawImage(picture, 0, 0, w, h);
    ctx.globalCompositeOperation = 'multiply';
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, w, h);
    ctx.globalCompositeOperation = 'destination-in';
    ctx.drawImage(picture, 0, 0, w, h);
    ctx.globalCompositeOperation = 'source-over';
    this.made.set(picture, { colour, canvas });
    return canvas;
  }
}

/** Glows behind the popping bubbles, centred on each. */
export function drawHalos(ctx: Ctx, halos: readonly Halo[], picture: HTMLCanvasElement | null, R: number): void {
  if (!picture) return;
  for (const h of halos) {
    const a = haloAlpha(h);
    if (a <= 0) continue;
    const size = haloSize(h, R);
    ctx.globalAlpha = a;
    ctx.drawImage(picture, h.x - size / 2, h.y - size / 2, size, size);
  }
  ctx.globalAlpha = 1;
}

/** Twinkles, each turned about its own centre. */
export function drawGlints(ctx: Ctx, glints: readonly Glint[], picture: HTMLCanvasElement | null, R: number): void {
  if (!picture) return;
  for (const g of glints) {
    const a = glintAlpha(g);
    if (a <= 0) continue;
    const size = glintSize(g, R);
    ctx.save();
    ctx.globalAlpha = a;
    ctx.translate(g.x, g.y);
    ctx.rotate(g.rot);
    ctx.drawImage(picture, -size / 2, -size / 2, size, size);
    ctx.restore();
  }
  ctx.globalAlpha = 1;
}
