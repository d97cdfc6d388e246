// Where the board sits in the window, and how board units map to logical pixels.
// One board unit is one bubble radius; the field is 22 units wide.
import { SQRT3 } from '../rules';

export const FIELD_WIDTH = 22;
/** Bottom edge of the board panel: half a unit below the centres of row 14. */
export const PANEL_HEIGHT = 15 * SQRT3 + 1;
/** The red line sits 0.9 below the centres of the bottom row. */
export const DANGER_Y = 14 * SQRT3 + 1.9;
/** Height the field needs, shooter and next bubble included. */
export const RESERVED_HEIGHT = 15 * SQRT3 + 7;

/** The widest the field ever gets, in logical pixels. */
const MAX_FIELD_PX = 540;

export interface Layout {
  W: number;
  H: number;
  dpr: number;
  /** Bubble radius in logical pixels, equal to pixels per board unit. */
  R: number;
  /** Screen position of board point (0, 0). */
  ox: number;
  oy: number;
}

export function computeLayout(W: number, H: number, dpr: number, top: number, bottom: number): Layout {
  const widthBudget = Math.min(W - 12, MAX_FIELD_PX);
  const heightBudget = H - top - bottom - 20;
  const R = Math.min(widthBudget / FIELD_WIDTH, heightBudget / RESERVED_HEIGHT);
  return { W, H, dpr, R, ox: (W - FIELD_WIDTH * R) / 2, oy: top + 8 };
}
