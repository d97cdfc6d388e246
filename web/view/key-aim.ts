// Aiming from turn keys. A tap turns one fixed step, so a player can count taps to a bank shot.
// Held, the key keeps turning: after a short pause it sets off slowly and speeds up smoothly to
// the full sweep (the whole range in about 1.2 s). How far a hold has turned is a function of
// how long the key has been down, never of how many frames were drawn meanwhile. With the fine
// modifier every press (and every repeat of a held key) turns one half-degree step instead.
import { AIM_MAX, AIM_MIN } from './aim';

/** Radians one tap turns: two degrees. */
export const TAP_STEP = Math.PI / 90;
/** Radians one fine press turns: half a degree. */
export const FINE_STEP = Math.PI / 360;
/** Seconds a key is held before it turns on by itself. */
export const HOLD_DELAY = 0.3;
/** Seconds from setting off to the full speed. */
export const RAMP_SECONDS = 0.6;
/** Seconds a held key would take to turn the aim across its whole range at full speed. */
export const SWEEP_SECONDS = 1.2;
/** Radians per second at full speed. */
export const TURN_SPEED = (AIM_MAX - AIM_MIN) / SWEEP_SECONDS;
/** Radians per second when a hold sets off: one tap step every tenth of a second. */
export const START_SPEED = TAP_STEP * 10;

/** Which turn keys are held: -1 turns left (anticlockwise on screen), +1 right, 0 none. */
export interface Steer {
  direction: -1 | 0 | 1;
  fine: boolean;
  /** Seconds the current hold has been turning for, from the press. */
  held: number;
}

const clampAim = (aim: number) => Math.min(AIM_MAX, Math.max(AIM_MIN, aim));

/**
 * Radians a hold has turned by itself after t seconds, beyond the tap step of its press: nothing
 * during the pause, then a speed rising from START_SPEED to TURN_SPEED along a smoothstep curve
 * over RAMP_SECONDS (whose integral is u³ − u⁴/2 of the ramp's fraction u), then full speed.
 */
export function holdTurn(t: number): number {
  const s = t - HOLD_DELAY;
  if (!(s > 0)) return 0;
  const u = Math.min(1, s / RAMP_SECONDS);
  const ramp = RAMP_SECONDS * (START_SPEED * u + (TURN_SPEED - START_SPEED) * (u * u * u - (u * u * u * u) / 2));
  return ramp + TURN_SPEED * Math.max(0, s - RAMP_SECONDS);
}

/** The turning speed of a hold t seconds old, in radians per second. */
export function holdSpeed(t: number): number {
  const s = t - HOLD_DELAY;
  if (!(s > 0)) return 0;
  const u = Math.min(1, s / RAMP_SECONDS);
  return START_SPEED + (TURN_SPEED - START_SPEED) * u * u * (3 - 2 * u);
}

/** The aim after `dt` more seconds of the held keys, kept inside the climbing range; `steer.held` advances. */
export function steerAim(aim: number, steer: Steer, dt: number): number {
  // Held with the fine modifier, the aim moves by presses (`nudgeAim`), not by time.
  if (steer.direction === 0 || steer.fine || !(dt > 0)) return aim;
  const before = holdTurn(steer.held);
  steer.held += dt;
  return clampAim(aim + steer.direction * (holdTurn(steer.held) - before));
}

/** The aim after the press of a turn key: one tap step, or one fine step with the modifier. */
export function pressAim(aim: number, direction: -1 | 1, fine: boolean): number {
  return clampAim(aim + direction * (fine ? FINE_STEP : TAP_STEP));
}

/** The aim after one fine press, kept inside the climbing range. */
export function nudgeAim(aim: number, direction: -1 | 1): number {
  return pressAim(aim, direction, true);
}

/** The turn direction of the held keys: opposite keys held together cancel out. */
export function heldDirection(left: boolean, right: boolean): -1 | 0 | 1 {
  if (left === right) return 0;
  return left ? -1 : 1;
}
