// Turning a pointer position into an aim that always climbs.

/** The aim stays at least this far above either horizontal. */
export const AIM_MARGIN = 0.12;
export const AIM_MIN = -Math.PI + AIM_MARGIN;
export const AIM_MAX = -AIM_MARGIN;

/**
 * The aim for a pointer at (dx, dy) from the shooter centre, screen y pointing down.
 * A pointer below the shooter aims at the nearer limit rather than wrapping round.
 */
export function aimToward(dx: number, dy: number): number {
  const a = Math.atan2(dy, dx);
  const raw = a > Math.PI / 2 ? AIM_MIN : a > 0 ? AIM_MAX : a;
  return Math.min(AIM_MAX, Math.max(AIM_MIN, raw));
}
