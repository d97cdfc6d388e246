// A shot in the air: where it is along the path the board traced, and when it passes a corner.
import type { Point, ShotResult } from '../rules';

/** The shot flies this many board units per second. */
export const FLIGHT_SPEED = 60;

export interface Flight {
  /** Shooter centre, each wall bounce, the contact point, then the centre of the cell it rests in. */
  path: Point[];
  /** Index of the segment being travelled. */
  seg: number;
  /** Fraction of that segment already travelled, 0 to 1. */
  t: number;
  /** Colour the shooter held when the shot left. */
  color: number;
  res: ShotResult;
}

export function startFlight(res: ShotResult, color: number, rest: Point): Flight {
  const path = res.path.map((p) => ({ x: p.x, y: p.y }));
  path.push({ x: rest.x, y: rest.y });
  return { path, seg: 0, t: 0, color, res };
}

/**
 * Moves the shot `distance` units along its path. `passed` is called for every corner
 * reached on the way (a wall bounce or the contact point), but not for the final resting point.
 */
export function advanceFlight(fly: Flight, distance: number, passed: () => void): void {
  const last = fly.path.length - 1;
  let budget = distance;
  while (budget > 0 && fly.seg < last) {
    const a = fly.path[fly.seg];
    const b = fly.path[fly.seg + 1];
    const length = Math.hypot(b.x - a.x, b.y - a.y) || 0.001;
    const rest = length * (1 - fly.t);
    if (budget >= rest) {
      budget -= rest;
      fly.seg += 1;
      fly.t = 0;
      if (fly.seg < last) passed();
    } else {
      fly.t += budget / length;
      budget = 0;
    }
  }
}

export const flightLanded = (fly: Flight): boolean => fly.seg >= fly.path.length - 1;

/** Where the shot is now, written into `out` so a frame allocates nothing. */
export function flightPosition(fly: Flight, out: Point): Point {
  const last = fly.path.length - 1;
  const a = fly.path[Math.min(fly.seg, last)];
  const b = fly.path[Math.min(fly.seg + 1, last)];
  out.x = a.x + (b.x - a.x) * fly.t;
  out.y = a.y + (b.y - a.y) * fly.t;
  return out;
}
