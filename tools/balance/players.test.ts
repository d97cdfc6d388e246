import { describe, expect, it } from 'vitest';
import { Board, LOOK_RULES, Normal, selectLevel, type Cell, type LevelRecord } from '../../web/rules';
import { DEG, landings } from './aims';
import { playGame } from './game';
import { Sandbox } from './judge';
import { PLAYER_DEFAULTS, Player, type PlayerKind } from './players';

const NO_BOOSTERS = { bomb: 0, rainbow: 0 };

/** A level from row pictures: "." empty, "0"–"5" a bubble of that colour. */
function fixture(rows: string[], extra: Partial<LevelRecord> = {}): LevelRecord {
  return {
    n: 1,
    moves: 10,
    goals: [{ kind: 'clear', need: 3, have: 0 }],
    colors: 2,
    rows: rows.map((text) => [...text].map((ch): Cell | null => (ch === '.' ? null : { c: Number(ch), k: Normal }))),
    press: 0,
    stars: [100, 200, 300],
    seed: 3,
    ...extra,
  };
}

/** Every aim a player takes through a whole game, with the game's result. */
function replay(level: LevelRecord, kind: PlayerKind, seed: number) {
  const board = new Board(level);
  const player = new Player(kind, board, seed, PLAYER_DEFAULTS, NO_BOOSTERS);
  const aims: number[] = [];
  while (board.moves > 0 && !board.won && aims.length < 200) {
    const move = player.choose();
    if (!move) break;
    if (move.swap) board.swap();
    aims.push(move.angle);
    board.shoot(move.angle);
  }
  return { aims, result: playGame(level, kind, seed, PLAYER_DEFAULTS, NO_BOOSTERS) };
}

const state = (board: Board) =>
  JSON.stringify({ g: board.g, par: board.par, moves: board.moves, score: board.score, goals: board.goals, cur: board.cur, next: board.next, misses: board.misses });

describe('simulated players', () => {
  const orbs57 = selectLevel(57, LOOK_RULES.orb);

  it.each(['greedy', 'human'] as const)('the %s player replays a game exactly for the same seed', (kind) => {
    const first = replay(orbs57, kind, 41);
    const second = replay(orbs57, kind, 41);
    expect(second).toEqual(first);
    expect(first.aims.length).toBeGreaterThan(1);
  });

  it("the human-like player's hand follows its seed", () => {
    expect(replay(orbs57, 'human', 1).aims[0]).not.toBe(replay(orbs57, 'human', 2).aims[0]);
  });

  it('judging shots leaves the real board and its deal untouched', () => {
    const board = new Board(selectLevel(120, LOOK_RULES.orb));
    board.misses = board.lv.press - 1; // every shot that pops nothing would bring the ceiling down
    const before = state(board);
    const probe = new Board(board.lv);
    new Player('greedy', board, 5, { ...PLAYER_DEFAULTS, boosters: true }, { bomb: 3, rainbow: 2 }).choose();
    expect(state(board)).toBe(before);
    expect(board.rng.next()).toBe(probe.rng.next());
  });

  it('a lone bubble plays out the same wherever it settles in a row', () => {
    // The players judge a bubble with no neighbour of its colour once per row; this holds the
    // rules to that, including a press and the red line.
    const level = selectLevel(150, LOOK_RULES.orb);
    const board = new Board(level);
    board.misses = level.press - 1;
    const sandbox = new Sandbox(board);
    for (const colour of board.present()) {
      const byRow = new Map<number, string>();
      for (const landing of landings(board, 0.5 * DEG, 0)) {
        const touches = board.neighbours(landing.row, landing.col).some((n) => board.g[n.row][n.col]?.c === colour);
        if (touches) continue;
        const outcome = JSON.stringify(sandbox.try(landing, colour, ''));
        expect(byRow.get(landing.row) ?? outcome).toBe(outcome);
        byRow.set(landing.row, outcome);
      }
      expect(byRow.size).toBeGreaterThan(0);
    }
  });

  it('the greedy player takes a shot that wins on the spot', () => {
    // One shot, and only a few cells by the pairs on the left make a group of three.
    const level = fixture(['00.11.0.1.0', '..........'], { moves: 1 });
    expect(playGame(level, 'greedy', 1, PLAYER_DEFAULTS, NO_BOOSTERS).won).toBe(true);
  });

  it.each([
    [false, false, 0],
    [true, true, 1],
  ])('boosters on: %s → wins %s, boosters fired %d', (boosters, won, fired) => {
    // Alternating colours: no plain shot can touch two of its own colour, but a bomb clears three.
    const level = fixture(['01010101010'], { moves: 1 });
    const result = playGame(level, 'greedy', 1, { ...PLAYER_DEFAULTS, boosters }, { bomb: 1, rainbow: 1 });
    expect([result.won, result.boostersUsed]).toEqual([won, fired]);
  });
});
