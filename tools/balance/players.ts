// The two simulated players. Both see every cell the fan of aims reaches, judge each by the
// immediate result of the shot with either colour in hand (swapping is free), and look no further.
// The greedy player always takes the best; the human-like one picks among the better shots and
// its hand shakes a little. Each has its own seeded generator, so a game replays exactly.
import { Rng, type Board, type Special } from '../../web/rules';
import { AIM_MAX, AIM_MIN, DEG, landings, type Landing } from './aims';
import { Sandbox, worth, type Outcome } from './judge';

export type PlayerKind = 'greedy' | 'human';
export const PLAYER_KINDS: readonly PlayerKind[] = ['greedy', 'human'];
export const PLAYER_NAMES: Record<PlayerKind, string> = { greedy: 'Greedy', human: 'Human-like' };

export type BoosterId = 'bomb' | 'rainbow';
export type Stock = Record<BoosterId, number>;

export interface PlayerOptions {
  /** Degrees between neighbouring aims of the fan. */
  fanStep: number;
  /** Standard deviation, in degrees, of the human-like player's aim. */
  noise: number;
  /** The human-like player's chances of taking the best, second best, … shot. */
  picks: number[];
  /** Boosters are fired as a player would: in the last shots, to win or to get closer. */
  boosters: boolean;
  /** Shots left at or below which a player reaches for a booster to make progress. */
  boosterShots: number;
}

export const PLAYER_DEFAULTS: PlayerOptions = {
  fanStep: 0.5,
  noise: 0.3,
  picks: [0.6, 0.25, 0.15],
  boosters: false,
  boosterShots: 3,
};

export interface Move {
  angle: number;
  swap: boolean;
  special: Special;
}

interface Option {
  landing: Landing;
  swap: boolean;
  special: Special;
  outcome: Outcome;
  worth: number;
}

/** Better worth first; on a tie the lower landing, then the more forgiving aim. */
function better(a: Option, b: Option): number {
  return b.worth - a.worth || b.landing.row - a.landing.row || b.landing.width - a.landing.width;
}

export class Player {
  private readonly rng: Rng;
  private readonly sandbox: Sandbox;
  readonly stock: Stock;

  constructor(
    readonly kind: PlayerKind,
    private readonly board: Board,
    seed: number,
    private readonly options: PlayerOptions,
    stock: Stock,
  ) {
    this.rng = new Rng(seed);
    this.sandbox = new Sandbox(board);
    this.stock = { ...stock };
  }

  /** The next shot, or null when no aim reaches any cell. */
  choose(): Move | null {
    const { board, options } = this;
    const reach = landings(board, options.fanStep * DEG, this.rng.next());
    const hands: [number, boolean][] = [[board.cur, false]];
    if (board.next !== board.cur) hands.push([board.next, true]);
    const plain = this.judge(reach, hands, '');
    if (plain.length === 0) return null;
    plain.sort(better);

    // Nobody picks a shot that ends the level lost while another one is left.
    const alive = plain.filter((option) => !option.outcome.dead);
    const pool = alive.length > 0 ? alive : plain;
    let chosen = this.kind === 'greedy' ? pool[0] : pool[this.pickIndex(pool.length)];
    if (options.boosters && !plain[0].outcome.won) {
      const boosted = this.boosterShot(reach, plain[0]);
      if (boosted) chosen = boosted;
    }
    let angle = chosen.landing.angle;
    if (this.kind === 'human') {
      angle = Math.min(AIM_MAX, Math.max(AIM_MIN, angle + this.gauss() * options.noise * DEG));
    }
    return { angle, swap: chosen.swap, special: chosen.special };
  }

  /** Records that a shot carried a booster. */
  spent(special: Special): void {
    if (special !== '') this.stock[special] = Math.max(0, this.stock[special] - 1);
  }

  private judge(reach: Landing[], hands: [number, boolean][], special: Special): Option[] {
    const out: Option[] = [];
    // A plain bubble with no neighbour of its colour stays alone and pops nothing; what follows
    // (a miss, maybe a press, maybe the red line) then depends only on its row.
    const lone = new Map<number, Outcome | null>();
    for (const landing of reach) {
      for (const [colour, swap] of hands) {
        let outcome: Outcome | null;
        if (special === '' && !this.touches(landing, colour)) {
          if (!lone.has(landing.row)) lone.set(landing.row, this.sandbox.try(landing, colour, special));
          outcome = lone.get(landing.row) ?? null;
        } else {
          outcome = this.sandbox.try(landing, colour, special);
        }
        if (outcome) out.push({ landing, swap, special, outcome, worth: worth(outcome) });
      }
    }
    return out;
  }

  private touches({ row, col }: Landing, colour: number): boolean {
    const { g } = this.board;
    return this.board.neighbours(row, col).some((n) => g[n.row][n.col]?.c === colour);
  }

  /**
   * A booster shot a player would take: only with few shots left, and only one that wins at once
   * or moves the goal further than the best plain shot. Null when none is worth a booster.
   */
  private boosterShot(reach: Landing[], bestPlain: Option): Option | null {
    const { board, options } = this;
    if (board.moves > options.boosterShots) return null;
    let best: Option | null = null;
    for (const id of ['bomb', 'rainbow'] as const) {
      if (this.stock[id] <= 0) continue;
      // The bomb and the rainbow bubble do not care which colour is in hand.
      for (const option of this.judge(reach, [[board.cur, false]], id)) {
        if (!best || better(option, best) < 0) best = option;
      }
    }
    if (!best) return null;
    return best.outcome.won || best.outcome.goalGain > bestPlain.outcome.goalGain ? best : null;
  }

  private pickIndex(count: number): number {
    const weights = this.options.picks.slice(0, count);
    const total = weights.reduce((sum, w) => sum + w, 0);
    let roll = this.rng.next() * total;
    for (let i = 0; i < weights.length; i++) {
      roll -= weights[i];
      if (roll < 0) return i;
    }
    return weights.length - 1;
  }

  /** A standard normal number (Box–Muller), two draws. */
  private gauss(): number {
    const u = 1 - this.rng.next();
    const v = this.rng.next();
    return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * v);
  }
}
