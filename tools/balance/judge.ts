// The immediate result of one candidate shot, found by playing it on a scratch copy of the board
// with the real rules. Nothing looks further ahead than the shot itself.
import { Board, Rng, type RowCol, type Special, type TraceResult } from '../../web/rules';

export interface Outcome {
  won: boolean;
  /** The bubble reached the red line without winning: play ends lost. */
  dead: boolean;
  goalGain: number;
  removed: number;
  scoreGain: number;
  pressed: boolean;
  /** Bubbles of its own colour touching the settled bubble when it stays: a group in the making. */
  contacts: number;
}

/** Orders outcomes: a win first, then goal progress, bubbles removed, a group built; never a loss. */
export function worth(o: Outcome): number {
  if (o.won) return 1e9 + o.scoreGain;
  if (o.dead) return -1e9;
  return o.goalGain * 1e5 + o.removed * 1e3 + o.contacts * 10 - (o.pressed ? 500 : 0);
}

const goalTotal = (board: Board) => board.goals.reduce((sum, goal) => sum + goal.have, 0);

/** Plays candidate shots on a scratch board that copies the real one's state before each try. */
export class Sandbox {
  private readonly scratch: Board;
  /** Where the shot being tried lands, as the fan already traced it on the same grid. */
  private landing: TraceResult = { path: [], cell: null };

  constructor(private readonly board: Board) {
    // The scratch board shares the level record; its own generator is a throwaway, so trying a
    // shot never moves the real board's deal.
    this.scratch = Object.assign(Object.create(Board.prototype) as Board, {
      lv: board.lv,
      rng: new Rng(1),
      g: board.g.map((row) => row.slice()),
    });
    // The scratch grid equals the real one when a shot is tried, so tracing again would only
    // repeat the fan's work: the scratch board answers with the cell the fan found.
    this.scratch.traceDirection = () => this.landing;
  }

  /** The result of shooting `colour` into `cell` with `special` armed, or null when refused. */
  try(cell: RowCol, colour: number, special: Special): Outcome | null {
    const { board, scratch } = this;
    // A press replaces row arrays of the scratch grid, but it always keeps 15 rows of 11 slots.
    for (let r = 0; r < board.g.length; r++) {
      const from = board.g[r];
      const to = scratch.g[r];
      for (let c = 0; c < from.length; c++) to[c] = from[c];
    }
    this.landing = { path: [], cell };
    scratch.par = board.par;
    scratch.moves = board.moves;
    scratch.score = board.score;
    scratch.goals = board.goals.map((goal) => ({ ...goal }));
    scratch.cur = colour;
    scratch.next = board.next;
    scratch.misses = board.misses;
    scratch.special = special;
    const shot = scratch.shoot(-Math.PI / 2); // any angle: the trace above answers
    if (!shot) return null;
    const won = scratch.won;
    let contacts = 0;
    const { row, col } = shot.at;
    if (!shot.pressed && scratch.g[row][col] !== null) {
      for (const n of scratch.neighbours(row, col)) if (scratch.g[n.row][n.col]?.c === shot.color) contacts++;
    }
    return {
      won,
      dead: !won && scratch.lowest() >= 14,
      goalGain: goalTotal(scratch) - goalTotal(board),
      removed: shot.popped.length + shot.dropped.length,
      scoreGain: scratch.score - board.score,
      pressed: shot.pressed,
      contacts,
    };
  }
}
