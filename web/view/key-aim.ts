// Aiming from held keys: the aim turns at a steady speed while a turn key is held, so a player
// without a pointer can sweep the whole range in about 1.2 s, or creep with the fine modifier.
import { AIM_MAX, AIM_MIN } from './aim';

/** Seconds a held key takes to turn the aim across its whole range. */
export const SWEEP_SECONDS = 1.2;
/** The fine modifier turns this many times slower. */
export const FINE_FACTOR = 0.2;
/** Radians per second at full speed. */
export const TURN_SPEED = (AIM_MAX - AIM_MIN) / SWEEP_SECONDS;

/** Which turn keys are held: -1 turns left (anticlockwise on screen), +1 right, 0 none. */
export interface Steer {
  direction: -1 | 0 | 1;
  fine: boolean;
}

/** The aim after `dt` seconds of the held keys, kept inside the climbing range. */
export function steerAim(aim: number, steer: Steer, dt: number): number {
  if (steer.direction === 0 || !(dt > 0)) return aim;
  const speed = steer.fine ? TURN_SPEED * FINE_FACTOR : TURN_SPEED;
  const next = aim + steer.direction * speed * dt;
  return Math.min(AIM_MAX, Math.max(AIM_MIN, next));
}

/** The turn direction of the held keys: opposite keys held together cancel out. */
export function heldDirection(left: boolean, right: boolean): -1 | 0 | 1 {
  if (left === right) return 0;
  return left ? -1 : 1;
}
