// Where things sit on the world map, in window pixels. No drawing and no clock here, so the
// trail, its worlds and its pointer gestures can be checked directly.

/** Vertical distance between two neighbouring level nodes. */
export const NODE_GAP = 92;
/** Height of level 1 above the bottom edge when the map is scrolled all the way down. */
export const BASE_LIFT = 160;
/** A release closer than this to its press is a tap, further away a fling. */
export const TAP_SLOP = 8;
/** A tap hits a node when it lands closer than this to the node's centre. */
export const TAP_RADIUS = 34;
/** Every world spans this many levels. */
export const WORLD_SPAN = 20;
/** Levels drawn on either side of the centre level. */
export const DRAWN_AROUND = 12;

export type NodeState = 'current' | 'beaten' | 'locked';

/** Rounds to the nearest integer with halves going up. */
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

export function nodeY(n: number, H: number, offset: number): number {
  return H - BASE_LIFT - (n - 1) * NODE_GAP + offset;
}

export function nodeX(n: number, W: number): number {
  return W / 2 + Math.sin(0.9 * n) * Math.min(0.28 * W, 150);
}

/** Index into the configuration's worlds; the look's seed picks the world level 1 lies in. */
export function worldIndex(n: number, seed: number, worlds: number): number {
  const i = (Math.floor((n - 1) / WORLD_SPAN) + seed) % worlds;
  return i < 0 ? i + worlds : i;
}

/** The level whose node lies nearest the vertical middle of the window. */
export function centreLevel(offset: number, H: number): number {
  return Math.max(1, roundHalfUp((offset + H / 2 - BASE_LIFT) / NODE_GAP) + 1);
}

/** First and last level drawn around the centre level. */
export function drawnRange(centre: number): [number, number] {
  return [Math.max(1, centre - DRAWN_AROUND), centre + DRAWN_AROUND];
}

/** Keeps the trail between level 1 resting at the bottom and level top + 25 resting there. */
export function clampOffset(offset: number, top: number): number {
  return Math.max(0, Math.min(offset, (top + 24) * NODE_GAP));
}

/** The offset that puts level n at 55 % of the window height (before the clamp). */
export function centredOffset(n: number, H: number): number {
  return (n - 1) * NODE_GAP - (H - BASE_LIFT) + 0.55 * H;
}

export function nodeState(n: number, top: number): NodeState {
  if (n === top) return 'current';
  return n < top ? 'beaten' : 'locked';
}

/** Node radius; the current node pulses with the clock t (seconds); every tenth is bigger. */
export function nodeRadius(n: number, top: number, t: number): number {
  const r = n === top ? 30 + 2 * Math.sin(4 * t) : 26;
  return n % 10 === 0 ? r * 1.15 : r;
}

export interface PropPlace {
  /** Which of the world's props stands beside this level. */
  index: number;
  width: number;
  height: number;
  /** Horizontal centre and bottom edge. */
  cx: number;
  bottom: number;
}

/** Scenery beside level n: odd levels on the right, even ones on the left. */
export function propPlace(
  n: number,
  propCount: number,
  x: number,
  y: number,
  naturalWidth: number,
  naturalHeight: number,
): PropPlace {
  const height = 70 + (n % 3) * 18;
  const width = naturalHeight > 0 ? (height * naturalWidth) / naturalHeight : 0;
  const side = n % 2 === 1 ? 1 : -1;
  return {
    index: n % propCount,
    width,
    height,
    cx: x + side * (90 + (n % 4) * 18),
    bottom: y + 20,
  };
}

/** Best stars of level n stored in the save's star text (0 when missing or unreadable). */
export function starsOf(stars: string, n: number): number {
  const digit = Number(stars.charAt(n - 1));
  return Number.isInteger(digit) && digit >= 0 && digit <= 3 ? digit : 0;
}

/** Speed in pixels per second that a release gives the map after a drag. */
export function flingSpeed(dy: number, seconds: number): number {
  return (dy / Math.max(0.05, seconds)) * 0.4;
}

/** Below this speed (pixels per second) a fling has stopped. */
export const FLING_STOP = 1;

/**
 * The fling speed dt seconds later: it falls to 4 % every second, and to 0 once it is below
 * 1 pixel per second, so an idle map stops repainting whole frames.
 */
export function decayFling(speed: number, dt: number): number {
  const next = speed * Math.pow(0.04, dt);
  return Math.abs(next) < FLING_STOP ? 0 : next;
}

export function isTap(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) <= TAP_SLOP;
}

/**
 * The level node a tap at (x, y) hits, or 0. Every node of the drawn window can be hit, old
 * levels far below `top` too, in ascending order, so the lowest wins where two overlap.
 */
export function tappedLevel(x: number, y: number, W: number, H: number, offset: number): number {
  const [first, last] = drawnRange(centreLevel(offset, H));
  for (let n = first; n <= last; n++) {
    if (Math.hypot(nodeX(n, W) - x, nodeY(n, H, offset) - y) < TAP_RADIUS) return n;
  }
  return 0;
}

/** Points of the ten-point star around (x, y): outer radius R on even points, 0.45 R on odd. */
export function starPoints(x: number, y: number, R: number): Array<[number, number]> {
  const points: Array<[number, number]> = [];
  for (let i = 0; i < 10; i++) {
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    const r = i % 2 === 0 ? R : 0.45 * R;
    points.push([x + Math.cos(a) * r, y + Math.sin(a) * r]);
  }
  return points;
}
