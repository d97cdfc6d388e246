// What a player can reach from the shooter: a fan of aims across the cannon's range, traced on the
// real board, folded into the distinct cells they land in.
import type { Board } from '../../web/rules';

/** The cannon's range: the play view keeps the aim this far from the horizontal on both sides. */
export const AIM_MIN = -Math.PI + 0.12;
export const AIM_MAX = -0.12;

export const DEG = Math.PI / 180;

/** A cell some aims land in, with the aim in the middle of the widest run of aims reaching it. */
export interface Landing {
  row: number;
  col: number;
  angle: number;
  /** How many neighbouring aims of the fan reach this cell through that run: how forgiving it is. */
  width: number;
}

/**
 * Traces aims `step` radians apart, the whole fan shifted by `phase` (0 … 1) of a step, and
 * returns one landing per reachable cell, in order of first appearance from left to right.
 * Every returned angle is one the fan traced, so it is known to land in its cell.
 */
export function landings(board: Board, step: number, phase: number): Landing[] {
  const count = Math.floor((AIM_MAX - AIM_MIN) / step);
  const angleAt = (i: number) => AIM_MIN + (i + phase) * step;
  const byCell = new Map<number, Landing>();
  let runKey = -1;
  let runStart = 0;
  const closeRun = (end: number) => {
    if (runKey < 0) return;
    const width = end - runStart;
    const known = byCell.get(runKey);
    if (known && known.width >= width) return;
    const middle = angleAt(runStart + Math.floor((width - 1) / 2));
    byCell.set(runKey, { row: Math.floor(runKey / 16), col: runKey % 16, angle: middle, width });
  };
  for (let i = 0; i < count; i++) {
    const { cell } = board.trace(angleAt(i));
    const key = cell ? cell.row * 16 + cell.col : -1;
    if (key === runKey) continue;
    closeRun(i);
    runKey = key;
    runStart = i;
  }
  closeRun(count);
  return [...byCell.values()];
}
