// Works out aims for page tests on a copy of the rules: where the shooter sits on the screen and
// which pointer positions win or lose a level. No page here, so it also runs under plain Node.
import { Board, SHOOTER, selectLevel } from '../../web/rules';
import type { LevelRecord } from '../../web/rules';
import { GAME_CONFIG } from '../../web/host/config';
import { BOTTOM_RESERVE, TOP_RESERVE } from '../../web/host/host';
import { aimToward } from '../../web/view/aim';
import { computeLayout } from '../../web/view/layout';

export const LOOK_IDS = ['bubble', 'pop', 'orb'] as const;
export type LookId = (typeof LOOK_IDS)[number];

export function lookConfig(id: LookId) {
  const look = GAME_CONFIG.variants.find((v) => v.id === id);
  if (!look) throw new Error(`no look ${id}`);
  return look;
}

export const mapLevel = (id: LookId, n: number): LevelRecord => selectLevel(n, lookConfig(id));

export function saveKeyOf(id: LookId): string {
  return id === 'bubble' ? 'zaqpop.save.v1' : `zaqpop.${id}.save.v1`;
}

/** The view's layout for a window, with the host's reserves. */
export function screenOf(W: number, H: number) {
  const layout = computeLayout(W, H, 1, TOP_RESERVE, BOTTOM_RESERVE);
  return { ...layout, Sx: layout.ox + SHOOTER.x * layout.R, Sy: layout.oy + SHOOTER.y * layout.R };
}

export interface Shot {
  /** Where the pointer goes down and comes up, in window pixels. */
  x: number;
  y: number;
  aim: number;
  special?: 'bomb' | 'rainbow';
}

/** Whole-pixel pointer positions on an arc above the shooter, each with the aim it gives. */
function candidates(W: number, H: number): Shot[] {
  const s = screenOf(W, H);
  const radius = 6 * s.R;
  const out: Shot[] = [];
  for (let i = 0; i <= 120; i++) {
    const a = -Math.PI + 0.13 + (i / 120) * (Math.PI - 0.26);
    const x = Math.round(s.Sx + Math.cos(a) * radius);
    const y = Math.round(s.Sy + Math.sin(a) * radius);
    if (y >= s.Sy - s.R - 1) continue;
    out.push({ x, y, aim: aimToward(x - s.Sx, y - s.Sy) });
  }
  return out;
}

/** Seconds the i-th shot flies (60 board units a second), from its traced path. */
export function flightSeconds(level: LevelRecord, shots: Shot[], i: number): number {
  const board = replay(level, shots.slice(0, i));
  if (!board) throw new Error('plan went astray');
  if (shots[i].special) board.special = shots[i].special!;
  const res = board.shoot(shots[i].aim);
  if (!res) throw new Error('shot refused');
  let length = 2; // the last stretch from the contact point into the cell
  for (let k = 1; k < res.path.length; k++) {
    length += Math.hypot(res.path[k].x - res.path[k - 1].x, res.path[k].y - res.path[k - 1].y);
  }
  return length / 60;
}

/** The board after the given shots, replayed from the level record. */
export function replay(level: LevelRecord, shots: Shot[]): Board | null {
  const board = new Board(level);
  for (const shot of shots) {
    if (shot.special) board.special = shot.special;
    if (!board.shoot(shot.aim)) return null;
  }
  return board;
}

const progress = (b: Board) => b.goals.reduce((sum, g) => sum + Math.min(g.have, g.need), 0);

/**
 * A sequence of shots that wins (greedy on goal progress) or loses (nothing popped, bubbles
 * pushed down) the level in a window of W × H. `first` may carry a booster for the first shot.
 */
export function planShots(level: LevelRecord, W: number, H: number, outcome: 'win' | 'lose', first?: 'bomb'): Shot[] {
  const options = candidates(W, H);
  const shots: Shot[] = [];
  for (;;) {
    const now = replay(level, shots);
    if (!now) throw new Error('plan went astray');
    if (now.won || now.moves <= 0) break;
    let best: { shot: Shot; value: number } | null = null;
    for (const option of options) {
      const shot = shots.length === 0 && first ? { ...option, special: first } : option;
      const after = replay(level, [...shots, shot]);
      if (!after) continue;
      const value =
        outcome === 'win'
          ? progress(after) * 1000 + after.score
          : (after.won ? -1e9 : 0) - progress(after) * 1000 + after.lowest() * 10;
      if (!best || value > best.value) best = { shot, value };
    }
    if (!best) throw new Error('no shot possible');
    shots.push(best.shot);
  }
  const end = replay(level, shots) as Board;
  if (outcome === 'win' ? !end.won : end.won || end.moves > 0) {
    throw new Error(`could not plan a ${outcome} for level ${level.n}`);
  }
  return shots;
}

