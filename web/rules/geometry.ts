// Board units: one unit is a bubble's radius; the field is 22 units wide, centres stay in [1, 21].
import type { Point } from './types';

export const SQRT3 = 1.7320508075688772;
export const ROWS = 15;
export const SLOTS = 11;
export const SHOOTER: Readonly<Point> = Object.freeze({ x: 11, y: 15 * SQRT3 + 3.2 });
