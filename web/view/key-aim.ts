// Aiming from held keys: the aim turns at a steady speed while a turn key is held, so a player
// without a pointer can sweep the whole range in about 1.2 s. With the fine modifier every press
// (and every repeat of a held key) turns one small step instead, the same on a slow machine as on
// a fast one, so a player can settle on a narrow bank shot.
import { AIM_MAX, AIM_MIN } from './aim';

/** Seconds a held key takes to turn the aim across its whole range. */
export const SWEEP_SECONDS = 1.2;
/** Radians one fine press turns: half a degree. */
export const FINE_STEP = Math.PI / 360;
/** Radians per second at full speed. */
export const TURN_SPEED = (AIM_MAX - AIM_MIN) / SWEEP_SECONDS;

/** Which turn keys are held: -1 turns left (anticlockwise on screen), +1 right, 0 none. */
export interface Steer {
  direction: -1 | 0 | 1;
  fine: boolean;
}

const clampAim = (aim: number) => Math.min(AIM_MAX, Math.max(AIM_MIN, aim));

/** The aim after `dt` seconds of the held keys, kept inside the climbing range. */
export function steerAim(aim: number, steer: Steer, dt: number): number {
  // Held with the fine modifier, the aim moves by presses (`nudgeAim`), not by time.
  if (steer.direction === 0 || steer.fine || !(dt > 0)) return aim;
  return clampAim(aim + steer.direction * TURN_SPEED * dt);
}

/** The aim after one fine press, kept inside the climbing range. */
export function nudgeAim(aim: number, direction: -1 | 1): number {
  return clampAim(aim + direction * FINE_STEP);
}

/** The turn direction of the held keys: opposite keys held together cancel out. */
export function heldDirection(left: boolean, right: boolean): -1 | 0 | 1 {
  if (left === right) return 0;
  return left ? -1 : 1;
}
