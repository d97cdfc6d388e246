// The rules state of one level in play: the hexagonal grid, the shooter's colours, shots, score,
// goals, the armed booster and the run of shots that popped nothing. Pure: no drawing, no clock.
import { ROWS, SHOOTER, SLOTS, SQRT3 } from './geometry';
import { Rng } from './rng';
import { roundHalfUp } from './round';
import {
  Normal,
  Star,
  type Cell,
  type CellAt,
  type Goal,
  type LevelRecord,
  type Point,
  type RowCol,
  type ShotResult,
  type Special,
  type TraceResult,
} from './types';

const TRACE_STEPS = 4000;
const STEP = 0.25;
/** A flying ball touches a bubble when their centres are closer than 1.75 units. */
const HIT_SQ = 1.75 * 1.75;
const HIT = 1.75;
const POINTS_PER_SHOT_LEFT = 150;

export type Grid = (Cell | null)[][];

/** The unit direction of a shot at this angle; a shot always climbs. */
export function aimDirection(angle: number): Point {
  const dx = Math.cos(angle);
  let dy = Math.sin(angle);
  if (dy > -0.05) dy = -0.05;
  const len = Math.sqrt(dx * dx + dy * dy);
  return { x: dx / len, y: dy / len };
}

export class Board {
  readonly lv: LevelRecord;
  g: Grid;
  par = 0;
  readonly rng: Rng;
  moves: number;
  score = 0;
  goals: Goal[];
  cur: number;
  next: number;
  misses = 0;
  special: Special = '';

  constructor(lv: LevelRecord) {
    this.lv = lv;
    this.rng = new Rng(lv.seed);
    this.goals = lv.goals.map((goal) => ({ ...goal, have: 0 }));
    this.moves = lv.moves;
    this.g = [];
    for (let r = 0; r < ROWS; r++) {
      const source = lv.rows[r];
      const row: (Cell | null)[] = [];
      for (let c = 0; c < SLOTS; c++) {
        const cell = source?.[c];
        row.push(cell ? { c: cell.c, k: cell.k } : null);
      }
      this.g.push(row);
    }
    // The record carries no parity; odd rows have one slot fewer.
    for (let r = 0; r < ROWS; r++) if (this.odd(r)) this.g[r][SLOTS - 1] = null;
    this.cur = this.pick();
    this.next = this.pick();
  }

  odd(row: number): boolean {
    return (row + this.par) % 2 === 1;
  }

  cols(row: number): number {
    return this.odd(row) ? SLOTS - 1 : SLOTS;
  }

  pos(row: number, col: number): Point {
    return { x: 1 + 2 * col + (this.odd(row) ? 1 : 0), y: 1 + row * SQRT3 };
  }

  get won(): boolean {
    return this.goals.every((goal) => goal.have >= goal.need);
  }

  get stars(): number {
    if (!this.won) return 0;
    const [, second, third] = this.lv.stars;
    if (this.score >= third) return 3;
    if (this.score >= second) return 2;
    return 1;
  }

  /** Left, right, upper left, upper right, lower left, lower right; this order decides ties. */
  neighbours(row: number, col: number): RowCol[] {
    const s = this.odd(row) ? 1 : 0;
    const out: RowCol[] = [];
    const add = (r: number, c: number) => {
      if (r >= 0 && r < ROWS && c >= 0 && c < this.cols(r)) out.push({ row: r, col: c });
    };
    add(row, col - 1);
    add(row, col + 1);
    add(row - 1, col - 1 + s);
    add(row - 1, col + s);
    add(row + 1, col - 1 + s);
    add(row + 1, col + s);
    return out;
  }

  /** Colour indices on the board in order of first appearance, top row first. */
  present(): number[] {
    const seen: number[] = [];
    for (const row of this.g) {
      for (const cell of row) if (cell && !seen.includes(cell.c)) seen.push(cell.c);
    }
    return seen;
  }

  /** A colour for the shooter: one draw, only from colours still on the board while any remain. */
  pick(): number {
    const colours = this.present();
    if (colours.length > 0) return colours[this.rng.int(colours.length)];
    return this.rng.int(this.lv.colors);
  }

  swap(): void {
    const held = this.cur;
    this.cur = this.next;
    this.next = held;
  }

  lowest(): number {
    for (let r = ROWS - 1; r >= 0; r--) {
      if (this.g[r].some((cell) => cell !== null)) return r;
    }
    return -1;
  }

  /**
   * Where a shot at this angle goes: the start, every wall bounce, the point of contact, and the
   * cell it settles in. Runs every frame while aiming, so it changes nothing, draws nothing from
   * the generator and allocates only its path.
   */
  trace(angle: number): TraceResult {
    return this.traceDirection(aimDirection(angle));
  }

  /**
   * The same trace from a direction as `aimDirection` made it. A recorded run keeps these two
   * numbers rather than the angle, because sine and cosine differ in the last bit between engines
   * while everything below is basic arithmetic that every engine rounds alike.
   */
  traceDirection(direction: Point): TraceResult {
    let dx = direction.x;
    let dy = direction.y;
    let x = SHOOTER.x;
    let y = SHOOTER.y;
    const path: Point[] = [{ x, y }];
    const g = this.g;
    // One bit per row holding any bubble, so the climb through empty rows costs nothing.
    let filled = 0;
    for (let r = 0; r < ROWS; r++) {
      const row = g[r];
      for (let c = 0; c < SLOTS; c++) {
        if (row[c] !== null) {
          filled |= 1 << r;
          break;
        }
      }
    }
    for (let step = 0; step < TRACE_STEPS; step++) {
      x += STEP * dx;
      y += STEP * dy;
      if (x < 1) {
        x = 2 - x;
        dx = -dx;
        path.push({ x: 1, y });
      }
      if (x > 21) {
        x = 42 - x;
        dx = -dx;
        path.push({ x: 21, y });
      }
      let hit = y <= 1;
      if (!hit && filled !== 0) {
        const r0 = Math.max(0, Math.floor((y - 1) / SQRT3) - 1);
        const r1 = Math.min(ROWS - 1, r0 + 2);
        for (let r = r0; r <= r1 && !hit; r++) {
          if (((filled >> r) & 1) === 0) continue;
          const ry = 1 + r * SQRT3 - y;
          if (ry >= HIT || ry <= -HIT) continue;
          const s = (r + this.par) & 1;
          const row = g[r];
          // Only the columns whose centre lies within reach of x can be touched; scanning them in
          // ascending order finds the same first hit as scanning the whole row.
          const from = Math.max(0, Math.floor((x - 1 - s - HIT) / 2));
          const to = Math.min(SLOTS - 1 - s, Math.ceil((x - 1 - s + HIT) / 2));
          for (let c = from; c <= to; c++) {
            if (row[c] === null) continue;
            const ex = 1 + 2 * c + s - x;
            if (ex * ex + ry * ry < HIT_SQ) {
              hit = true;
              break;
            }
          }
        }
      }
      if (hit) {
        path.push({ x, y });
        return { path, cell: this.snap(x, y) };
      }
    }
    return { path, cell: null };
  }

  /** The empty cell nearest to (x, y) that can hold a bubble; ties go to the first in scan order. */
  snap(x: number, y: number): RowCol | null {
    const r0 = Math.max(0, roundHalfUp((y - 1) / SQRT3) - 1);
    const r1 = Math.min(ROWS - 1, r0 + 2);
    let best: RowCol | null = null;
    let bestSq = Infinity;
    for (let r = r0; r <= r1; r++) {
      const cols = this.cols(r);
      for (let c = 0; c < cols; c++) {
        if (this.g[r][c] !== null) continue;
        if (r !== 0 && !this.touchesBubble(r, c)) continue;
        const cx = 1 + 2 * c + (this.odd(r) ? 1 : 0);
        const cy = 1 + r * SQRT3;
        const sq = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        if (sq < bestSq) {
          bestSq = sq;
          best = { row: r, col: c };
        }
      }
    }
    return best;
  }

  shoot(angle: number): ShotResult | null {
    return this.shootDirection(aimDirection(angle));
  }

  shootDirection(direction: Point): ShotResult | null {
    if (this.moves <= 0 || this.won) return null;
    const { path, cell } = this.traceDirection(direction);
    if (!cell) return null;
    const { row, col } = cell;
    const special = this.special;
    this.special = '';

    let color = this.cur;
    if (special === 'rainbow') {
      const touching = this.neighbours(row, col).find((n) => this.g[n.row][n.col] !== null);
      if (touching) color = (this.g[touching.row][touching.col] as Cell).c;
    }
    this.g[row][col] = { c: color, k: Normal };
    this.moves -= 1;

    const result: ShotResult = {
      path,
      at: { row, col },
      color,
      popped: [],
      dropped: [],
      pressed: false,
      special,
    };

    const removal = special === 'bomb' ? this.bombArea(row, col) : this.matchGroup(row, col, color);
    for (const { row: r, col: c } of removal) {
      result.popped.push({ row: r, col: c, cell: this.g[r][c] as Cell });
      this.g[r][c] = null;
    }
    if (removal.length > 0) {
      result.dropped = this.dropLoose();
      this.misses = 0;
    } else {
      this.misses += 1;
    }

    const p = result.popped.length;
    const d = result.dropped.length;
    this.score += 20 * p + 40 * d + (p + d >= 8 ? 15 * (p + d) : 0);
    this.advanceGoals(result.popped, result.dropped);

    if (this.lv.press !== 0 && this.misses >= this.lv.press && !this.won) {
      this.press();
      this.misses = 0;
      result.pressed = true;
    }
    // The red line ends play even on a winning shot.
    if (this.lowest() >= ROWS - 1) this.moves = 0;

    this.cur = this.next;
    this.next = this.pick();
    return result;
  }

  /** The ceiling comes down: the bottom row goes, a fresh row of 11 draws arrives on top. */
  press(): void {
    this.g.pop();
    this.par = 1 - this.par;
    const row: (Cell | null)[] = [];
    for (let c = 0; c < SLOTS; c++) row.push({ c: this.rng.int(this.lv.colors), k: Normal });
    this.g.unshift(row);
    if (this.odd(0)) row[SLOTS - 1] = null;
  }

  /** Turns the shots left into points once the level is won. */
  bonus(): number {
    const points = Math.max(0, this.moves) * POINTS_PER_SHOT_LEFT;
    this.score += points;
    this.moves = 0;
    return points;
  }

  private touchesBubble(row: number, col: number): boolean {
    const s = this.odd(row) ? 1 : 0;
    return (
      this.occupied(row, col - 1) ||
      this.occupied(row, col + 1) ||
      this.occupied(row - 1, col - 1 + s) ||
      this.occupied(row - 1, col + s) ||
      this.occupied(row + 1, col - 1 + s) ||
      this.occupied(row + 1, col + s)
    );
  }

  private occupied(row: number, col: number): boolean {
    return row >= 0 && row < ROWS && col >= 0 && col < this.cols(row) && this.g[row][col] !== null;
  }

  /** The bomb's own cell, then every occupied cell within two steps, each once. */
  private bombArea(row: number, col: number): RowCol[] {
    const near = this.neighbours(row, col);
    const listed = [{ row, col }, ...near, ...near.flatMap((n) => this.neighbours(n.row, n.col))];
    const seen = new Set<number>();
    return listed.filter(({ row: r, col: c }) => {
      const key = r * SLOTS + c;
      if (seen.has(key) || this.g[r][c] === null) return false;
      seen.add(key);
      return true;
    });
  }

  /** The connected group of the settled colour, depth first; fewer than three pops nothing. */
  private matchGroup(row: number, col: number, color: number): RowCol[] {
    const stack: RowCol[] = [{ row, col }];
    const visited = new Set<number>([row * SLOTS + col]);
    const group: RowCol[] = [];
    while (stack.length > 0) {
      const at = stack.pop() as RowCol;
      group.push(at);
      for (const n of this.neighbours(at.row, at.col)) {
        const key = n.row * SLOTS + n.col;
        if (visited.has(key) || this.g[n.row][n.col]?.c !== color) continue;
        visited.add(key);
        stack.push(n);
      }
    }
    return group.length >= 3 ? group : [];
  }

  /** Empties and returns every bubble that no longer hangs from the top row. */
  private dropLoose(): CellAt[] {
    const held = new Set<number>();
    const stack: RowCol[] = [];
    for (let c = 0; c < this.cols(0); c++) {
      if (this.g[0][c] === null) continue;
      held.add(c);
      stack.push({ row: 0, col: c });
    }
    while (stack.length > 0) {
      const at = stack.pop() as RowCol;
      for (const n of this.neighbours(at.row, at.col)) {
        const key = n.row * SLOTS + n.col;
        if (held.has(key) || this.g[n.row][n.col] === null) continue;
        held.add(key);
        stack.push(n);
      }
    }
    const dropped: CellAt[] = [];
    for (let r = 0; r < ROWS; r++) {
      for (let c = 0; c < this.cols(r); c++) {
        const cell = this.g[r][c];
        if (cell === null || held.has(r * SLOTS + c)) continue;
        dropped.push({ row: r, col: c, cell });
        this.g[r][c] = null;
      }
    }
    return dropped;
  }

  private advanceGoals(popped: CellAt[], dropped: CellAt[]): void {
    const gone = [...popped, ...dropped];
    for (const goal of this.goals) {
      let gained = 0;
      if (goal.kind === 'clear') gained = gone.length;
      else if (goal.kind === 'star') gained = gone.filter((x) => x.cell.k === Star).length;
      else gained = gone.filter((x) => x.cell.c === goal.color).length;
      goal.have = Math.min(goal.need, goal.have + gained);
    }
  }
}
