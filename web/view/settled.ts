// What the bubbles sitting on the board show, written down slot by slot, so the view can tell
// cheaply whether its cached picture of them still holds. The grid changes only when a shot is
// resolved (a bubble sticks, groups pop and fall, the ceiling comes down), so most frames find
// nothing new and copy the cached picture instead of drawing every bubble again.
import type { Board, RowCol } from '../rules';
import { Star } from '../rules';

const EMPTY = -1;

export class SettledShape {
  private readonly codes: number[] = [];
  private known = false;
  private at = 0;
  private changed = false;

  /**
   * Writes down what the board shows now, with the `hidden` cell left out (a shot in flight
   * stands in for it); answers whether that differs from what was written down before.
   */
  update(board: Board, hidden: RowCol | null): boolean {
    this.changed = !this.known;
    this.at = 0;
    for (let row = 0; row < board.g.length; row++) {
      // A ceiling drop moves every row down and flips which rows are short, so the place of a
      // row is part of what it shows.
      const first = board.pos(row, 0);
      const cols = board.cols(row);
      this.put(cols);
      this.put(first.x);
      this.put(first.y);
      const cells = board.g[row];
      for (let col = 0; col < cols; col++) {
        const cell = cells[col];
        const out = !cell || (hidden !== null && hidden.row === row && hidden.col === col);
        this.put(out ? EMPTY : 2 * cell.c + (cell.k === Star ? 1 : 0));
      }
    }
    if (this.codes.length !== this.at) {
      this.codes.length = this.at;
      this.changed = true;
    }
    this.known = true;
    return this.changed;
  }

  private put(value: number): void {
    if (this.codes[this.at] !== value) {
      this.codes[this.at] = value;
      this.changed = true;
    }
    this.at++;
  }

  /** Forgets what was written down, so the next update reports a change. */
  reset(): void {
    this.known = false;
  }
}
