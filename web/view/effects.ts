// What a landing leaves behind: popping and falling bubbles, sparks and floating words.
// Plain records moved by plain functions; positions are screen pixels fixed at the landing,
// so a resize does not move what is already under way.
import type { Cell } from '../rules';

export interface Effect {
  x: number;
  y: number;
  vx: number;
  vy: number;
  /** The bubble itself, so a star keeps its marker while it pops or falls. */
  b: Cell;
  life: number;
  kind: 'pop' | 'drop';
}

export interface Spark {
  x: number;
  y: number;
  vx: number;
  vy: number;
  life: number;
  col: string;
}

export interface FloatingWord {
  text: string;
  t: number;
  big: boolean;
}

const SPARKS_PER_POP = 5;
const SPARK_SPEED = 160;
const SPARK_LIFT = 80;
const SPARK_GRAVITY = 600;
const SPARK_LIFE = 0.5;
const DROP_GRAVITY = 1500;
const POP_LIFE = 0.2;
const DROP_LIFE = 2;
/** Falling bubbles keep the level from ending for at most this long. */
const DROP_BUSY = 1.2;
export const WORD_LIFE = 1.2;

/** A popping bubble stays in place; its five sparks fly off in random directions, a little upwards. */
export function addPop(
  fx: Effect[],
  sparks: Spark[],
  x: number,
  y: number,
  b: Cell,
  col: string,
  random: () => number,
): void {
  fx.push({ x, y, vx: 0, vy: 0, b, life: 0, kind: 'pop' });
  for (let i = 0; i < SPARKS_PER_POP; i++) {
    const phi = random() * Math.PI * 2;
    const vx = SPARK_SPEED * Math.cos(phi);
    const vy = SPARK_SPEED * Math.sin(phi) - SPARK_LIFT;
    sparks.push({ x, y, vx, vy, life: 0, col });
  }
}

/** A falling bubble first flies up at 60 to 180 px/s and sideways at up to 60. */
export function addDrop(fx: Effect[], x: number, y: number, b: Cell, random: () => number): void {
  const u = random();
  const v = random();
  fx.push({ x, y, vx: (u - 0.5) * 120, vy: -60 - v * 120, b, life: 0, kind: 'drop' });
}

export function ageEffect(e: Effect, dt: number): void {
  e.life += dt;
  if (e.kind === 'drop') {
    e.vy += DROP_GRAVITY * dt;
    e.x += e.vx * dt;
    e.y += e.vy * dt;
  }
}

/** A pop swells to 1.5 times its size while it fades out over 1/6 s. */
export const popScale = (e: Effect): number => 1 + 3 * e.life;
export const popAlpha = (e: Effect): number => 1 - 6 * e.life;

/** Whether the effect is still drawn this frame (a drop is hidden once below the window). */
export function effectShows(e: Effect, H: number, R: number): boolean {
  return e.kind === 'pop' ? popAlpha(e) > 0 : e.y < H + R;
}

function effectGone(e: Effect, H: number, R: number): boolean {
  return e.kind === 'pop' ? e.life >= POP_LIFE : e.y >= H + 2 * R || e.life >= DROP_LIFE;
}

export function pruneEffects(fx: Effect[], H: number, R: number): void {
  let keep = 0;
  for (let i = 0; i < fx.length; i++) if (!effectGone(fx[i], H, R)) fx[keep++] = fx[i];
  fx.length = keep;
}

export function dropsFalling(fx: Effect[]): boolean {
  for (let i = 0; i < fx.length; i++) if (fx[i].kind === 'drop' && fx[i].life < DROP_BUSY) return true;
  return false;
}

export function ageSpark(s: Spark, dt: number): void {
  s.life += dt;
  s.x += s.vx * dt;
  s.y += s.vy * dt;
  s.vy += SPARK_GRAVITY * dt;
}

export const sparkAlpha = (s: Spark): number => Math.max(0, 1 - 2 * s.life);

export function pruneSparks(sparks: Spark[]): void {
  let keep = 0;
  for (let i = 0; i < sparks.length; i++) if (sparks[i].life < SPARK_LIFE) sparks[keep++] = sparks[i];
  sparks.length = keep;
}

/** A word grows from 60 % to full size in its first 1/6 s. */
export function wordSize(w: FloatingWord): number {
  const g = Math.min(1, 6 * w.t);
  return (w.big ? 44 : 30) * (0.6 + 0.4 * g);
}

/** Fully opaque until 0.9 s, then gone by 1.2 s. */
export function wordAlpha(w: FloatingWord): number {
  const opacity = w.t < 0.9 ? 1 : 1 - (w.t - 0.9) / 0.3;
  return Math.max(0, opacity);
}

/** Words rise 30 px per second from a little above the middle of the window. */
export const wordY = (w: FloatingWord, H: number): number => 0.42 * H - 30 * w.t;

export function pruneWords(words: FloatingWord[]): void {
  let keep = 0;
  for (let i = 0; i < words.length; i++) if (words[i].t < WORD_LIFE) words[keep++] = words[i];
  words.length = keep;
}
