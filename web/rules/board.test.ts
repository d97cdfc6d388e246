import { describe, expect, it } from 'vitest';
import {
  Board,
  Normal,
  Rng,
  SHOOTER,
  SQRT3,
  Star,
  makeLevel,
  type Cell,
  type Goal,
  type LevelRecord,
} from './index';

/**
 * A level from row pictures: "." empty, "0"–"5" a bubble of that colour, "A"–"F" a star of
 * colour 0–5. Spaces are ignored.
 */
function level(rows: string[], extra: Partial<LevelRecord> = {}): LevelRecord {
  const cells = rows.map((text) =>
    [...text.replace(/ /g, '')].map((ch): Cell | null => {
      if (ch === '.') return null;
      if (ch >= 'A' && ch <= 'F') return { c: ch.charCodeAt(0) - 65, k: Star };
      return { c: Number(ch), k: Normal };
    }),
  );
  return {
    n: 1,
    moves: 20,
    goals: [{ kind: 'clear', need: 500, have: 0 }],
    colors: 4,
    rows: cells,
    press: 0,
    stars: [100, 200, 300],
    seed: 7,
    ...extra,
  };
}

const picture = (board: Board) =>
  board.g.map((row) => row.map((cell) => (cell ? String(cell.c) : '.')).join(''));

/** The whole observable state, generator included, to show that nothing changed. */
function snapshot(board: Board) {
  const probe = Object.assign(Object.create(Rng.prototype), board.rng) as Rng;
  return JSON.stringify({ ...board, won: board.won, stars: board.stars, draws: [probe.next(), probe.next()] });
}

/** The first aim (left to right) whose shot settles in the given cell. */
function aimAt(board: Board, row: number, col: number): number {
  for (let a = -Math.PI + 0.12; a <= -0.12; a += 0.0005) {
    const { cell } = board.trace(a);
    if (cell && cell.row === row && cell.col === col) return a;
  }
  throw new Error(`no aim reaches (${row}, ${col})`);
}

const UP = -Math.PI / 2;
const FULL = '00000000000';

describe('making a board', () => {
  it('copies the rows, drops slot 10 of odd rows and leaves the record untouched', () => {
    const lv = level(['01230123012', '12301230123', '2..........']);
    const before = JSON.stringify(lv);
    const board = new Board(lv);
    expect(picture(board).slice(0, 4)).toEqual(['01230123012', '1230123012.', '2..........', '...........']);
    expect(board.g).toHaveLength(15);
    board.g[0][0] = null;
    expect(JSON.stringify(lv)).toBe(before);
  });

  it('starts with goal copies at zero, the record shots, no score and no special', () => {
    const goals: Goal[] = [{ kind: 'color', need: 6, have: 4, color: 2 }];
    const lv = level(['012'], { goals, moves: 13 });
    const board = new Board(lv);
    expect(board.goals).toEqual([{ kind: 'color', need: 6, have: 0, color: 2 }]);
    expect(lv.goals[0].have).toBe(4);
    expect([board.moves, board.score, board.misses, board.special, board.par]).toEqual([13, 0, 0, '', 0]);
  });

  it('deals cur then next, one draw each, from the colours present', () => {
    const board = new Board(level(['3.1', '..2'], { seed: 99 }));
    const rng = new Rng(99);
    const present = [3, 1, 2];
    expect(board.present()).toEqual(present);
    expect(board.cur).toBe(present[rng.int(3)]);
    expect(board.next).toBe(present[rng.int(3)]);
    expect(board.rng.next()).toBe(rng.next());
  });

  it('deals from all the level colours when the grid is empty', () => {
    const board = new Board(level([], { seed: 5, colors: 6 }));
    const rng = new Rng(5);
    expect([board.cur, board.next]).toEqual([rng.int(6), rng.int(6)]);
  });

  it('never deals a colour that only sat in a discarded slot', () => {
    const board = new Board(level(['00000000000', '00000000005']));
    expect(board.present()).toEqual([0]);
  });
});

describe('grid geometry', () => {
  it('places centres on the hexagonal grid, odd rows half a cell right', () => {
    const board = new Board(level([]));
    expect(board.pos(0, 0)).toEqual({ x: 1, y: 1 });
    expect(board.pos(1, 9)).toEqual({ x: 20, y: 1 + SQRT3 });
    expect(board.pos(14, 10)).toEqual({ x: 21, y: 1 + 14 * SQRT3 });
    expect([board.cols(0), board.cols(1)]).toEqual([11, 10]);
    expect(SHOOTER).toEqual({ x: 11, y: 29.180762113533156 });
  });

  it.each([
    [0, 0, [[0, 1], [1, 0]]],
    [2, 5, [[2, 4], [2, 6], [1, 4], [1, 5], [3, 4], [3, 5]]],
    [3, 5, [[3, 4], [3, 6], [2, 5], [2, 6], [4, 5], [4, 6]]],
    [1, 9, [[1, 8], [0, 9], [0, 10], [2, 9], [2, 10]]],
    [14, 10, [[14, 9], [13, 9]]],
  ])('neighbours of (%d, %d) in fixed order', (row, col, expected) => {
    const board = new Board(level([]));
    expect(board.neighbours(row, col)).toEqual(expected.map(([r, c]) => ({ row: r, col: c })));
  });

  it('finds the lowest occupied row, or −1', () => {
    expect(new Board(level([])).lowest()).toBe(-1);
    expect(new Board(level(['0', '.', '..1'])).lowest()).toBe(2);
  });

  it('swaps cur and next without a draw; pick draws exactly once', () => {
    const board = new Board(level(['0123']));
    const [cur, next] = [board.cur, board.next];
    const probe = Object.assign(Object.create(Rng.prototype), board.rng) as Rng;
    board.swap();
    expect([board.cur, board.next]).toEqual([next, cur]);
    const picked = board.pick();
    expect(picked).toBe([0, 1, 2, 3][probe.int(4)]);
    expect(board.rng.next()).toBe(probe.next());
  });
});

describe('tracing a shot', () => {
  it('straight up on an empty grid climbs to the top and settles in row 0, column 5', () => {
    const board = new Board(level([]));
    const { path, cell } = board.trace(UP);
    expect(path).toHaveLength(2);
    expect(path[0]).toEqual(SHOOTER);
    expect(path[1].x).toBeCloseTo(11, 9);
    expect(path[1].y).toBeLessThanOrEqual(1);
    expect(path[1].y).toBeGreaterThan(0.75);
    expect(cell).toEqual({ row: 0, col: 5 });
  });

  it('a horizontal aim climbs at the least steep slope, bouncing between the walls', () => {
    const board = new Board(level([]));
    const { path, cell } = board.trace(0);
    const bounces = path.slice(1, -1);
    expect(bounces.length).toBeGreaterThan(20);
    bounces.forEach((p, i) => expect(p.x).toBe(i % 2 === 0 ? 21 : 1));
    // Ten units across per half a unit climbed.
    const climb = bounces[0].y - bounces[1].y;
    expect(climb).toBeCloseTo(20 * 0.05, 2);
    expect(path[path.length - 1].y).toBeLessThanOrEqual(1);
    expect(cell?.row).toBe(0);
  });

  it('stops where a bubble is within reach and snaps to the empty cell beside it', () => {
    const board = new Board(level(['...........', '.....0....']));
    const { path, cell } = board.trace(UP);
    const hit = path[path.length - 1];
    const centre = board.pos(1, 5);
    expect((hit.x - centre.x) ** 2 + (hit.y - centre.y) ** 2).toBeLessThan(3.0625);
    expect(cell).toEqual({ row: 2, col: 5 });
  });

  it('changes nothing and draws nothing, at any angle', () => {
    const board = new Board(level(['01230123012', '1.3.1.3.1.']));
    const before = snapshot(board);
    for (let a = -Math.PI; a <= 0.5; a += 0.01) board.trace(a);
    expect(snapshot(board)).toBe(before);
  });
});

/** The trace as plainly stated: every cell of the three-row window, every step. */
function plainTrace(board: Board, angle: number) {
  let dx = Math.cos(angle);
  let dy = Math.sin(angle);
  if (dy > -0.05) dy = -0.05;
  const len = Math.sqrt(dx * dx + dy * dy);
  dx /= len;
  dy /= len;
  let { x, y } = SHOOTER;
  const path = [{ x, y }];
  for (let i = 0; i < 4000; i++) {
    x += 0.25 * dx;
    y += 0.25 * dy;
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
    const r0 = Math.max(0, Math.floor((y - 1) / SQRT3) - 1);
    for (let r = r0; r <= Math.min(14, r0 + 2) && !hit; r++) {
      for (let c = 0; c < board.cols(r) && !hit; c++) {
        const p = board.pos(r, c);
        hit = board.g[r][c] !== null && (p.x - x) ** 2 + (p.y - y) ** 2 < 3.0625;
      }
    }
    if (hit) {
      path.push({ x, y });
      return { path, cell: board.snap(x, y) };
    }
  }
  return { path, cell: null };
}

describe('tracing matches the plain statement of the rule', () => {
  it('on random boards at random aims, point for point', () => {
    const rng = new Rng(77);
    for (let trial = 0; trial < 60; trial++) {
      // From nearly empty to nearly full, so flights run long and short.
      const density = rng.next();
      const rows = Array.from({ length: 1 + rng.int(15) }, () =>
        Array.from({ length: 11 }, () => (rng.next() < density ? String(rng.int(4)) : '.')).join(''),
      );
      const board = new Board(level(rows));
      if (trial % 2) board.press();
      for (let i = 0; i < 20; i++) {
        const angle = -Math.PI - 0.2 + rng.next() * (Math.PI + 0.4);
        expect(board.trace(angle)).toEqual(plainTrace(board, angle));
      }
    }
  });
});

describe('snapping', () => {
  it('breaks a tie by the lower column', () => {
    expect(new Board(level([])).snap(2, 1)).toEqual({ row: 0, col: 0 });
  });

  it('breaks a tie by the lower row', () => {
    // Row 1 full: row 0 and row 2 cells are the candidates, equally far from (1, 1 + √3).
    const board = new Board(level(['...........', '1111111111']));
    const y = 1 + SQRT3;
    expect((board.pos(0, 0).y - y) ** 2).toBe((board.pos(2, 0).y - y) ** 2);
    expect(board.snap(1, y)).toEqual({ row: 0, col: 0 });
  });

  it('takes its row window from the nearest row, halves upward', () => {
    // Below row 0 only row 1 has candidates. At 2.4 rows down the window is rows 1–3; halfway
    // between rows 2 and 3 it is rows 2–4 (a floor would still reach row 1).
    const board = new Board(level(['00.........']));
    expect(board.snap(20, 1 + 2.4 * SQRT3)).toEqual({ row: 1, col: 1 });
    expect(board.snap(20, 1 + 2.5 * SQRT3)).toBeNull();
  });

  it('only offers cells of row 0 or touching a bubble', () => {
    const board = new Board(level(['0..........']));
    expect(board.snap(21, 1 + SQRT3)).toEqual({ row: 0, col: 10 });
  });
});

describe('shooting', () => {
  it('a match of three pops all three and scores 60', () => {
    const board = new Board(level(['...........', '....00....']));
    board.cur = 0;
    const shot = board.shoot(aimAt(board, 2, 5));
    expect(shot?.at).toEqual({ row: 2, col: 5 });
    expect(shot?.popped.map((p) => [p.row, p.col])).toEqual([[2, 5], [1, 5], [1, 4]]);
    expect(shot?.dropped).toEqual([]);
    expect([board.score, board.misses, board.moves]).toEqual([60, 0, 19]);
  });

  it('a match of two pops nothing, scores nothing and counts as a miss', () => {
    const board = new Board(level(['.....0.....']));
    board.cur = 0;
    const shot = board.shoot(UP);
    expect(shot?.popped).toEqual([]);
    expect(shot?.color).toBe(0);
    expect([board.score, board.misses]).toEqual([0, 1]);
    expect(board.g[shot!.at.row][shot!.at.col]).toEqual({ c: 0, k: Normal });
  });

  it('popping 5 and dropping 3 scores 340, pops depth first and drops in row order', () => {
    const board = new Board(level(['11110011111', '...00.....', '....22.....', '....2.....']));
    board.cur = 0;
    const shot = board.shoot(aimAt(board, 1, 5));
    expect(shot?.popped.map((p) => [p.row, p.col])).toEqual([[1, 5], [0, 5], [0, 4], [1, 3], [1, 4]]);
    expect(shot?.dropped.map((p) => [p.row, p.col, p.cell.c])).toEqual([[2, 4, 2], [2, 5, 2], [3, 4, 2]]);
    expect(board.score).toBe(5 * 20 + 3 * 40 + 8 * 15);
    expect(picture(board).slice(0, 4)).toEqual(['1111..11111', ...Array(3).fill('...........')]);
  });

  it('goals count what popped and dropped and never exceed their need', () => {
    const goals: Goal[] = [
      { kind: 'clear', need: 6, have: 0 },
      { kind: 'star', need: 1, have: 0 },
      { kind: 'color', need: 9, have: 0, color: 2 },
      { kind: 'color', need: 9, have: 0, color: 0 },
    ];
    const board = new Board(level(['11110011111', '...00.....', '....CC.....', '....2.....'], { goals }));
    board.cur = 0;
    board.shoot(aimAt(board, 1, 5));
    expect(board.goals.map((g) => g.have)).toEqual([6, 1, 3, 5]);
  });

  it('deals the next colour from what is left after the shot', () => {
    const board = new Board(level(['11110011111', '...00.....']));
    board.cur = 0;
    board.next = 3;
    board.shoot(aimAt(board, 1, 5));
    expect(board.cur).toBe(3);
    expect(board.next).toBe(1);
  });

  it('a bomb removes its own bubble and every bubble within two steps, whatever the colour', () => {
    const board = new Board(level([FULL, '0000000000', '11111111111', '2222222222', '33333333333', '0000000000']));
    board.special = 'bomb';
    board.misses = 3;
    const shot = board.shoot(UP);
    expect(shot?.special).toBe('bomb');
    expect(shot?.at).toEqual({ row: 6, col: 5 });
    expect(shot?.popped.map((p) => [p.row, p.col])).toEqual([
      [6, 5], [5, 4], [5, 5], [5, 3], [5, 6], [4, 4], [4, 5], [4, 6],
    ]);
    expect([board.misses, board.special, board.score]).toEqual([0, '', 8 * 20 + 8 * 15]);
  });

  it('a bomb removes between 1 and 19 cells, wherever it lands', () => {
    const rng = new Rng(2024);
    let landed = 0;
    for (let trial = 0; trial < 200; trial++) {
      const rows = Array.from({ length: 1 + rng.int(12) }, () =>
        Array.from({ length: 11 }, () => (rng.next() < 0.8 ? String(rng.int(4)) : '.')).join(''),
      );
      rows[0] = FULL;
      const board = new Board(level(rows));
      board.special = 'bomb';
      const shot = board.shoot(-Math.PI + 0.12 + rng.next() * (Math.PI - 0.24));
      if (!shot) continue;
      landed++;
      expect(shot.popped.length).toBeGreaterThanOrEqual(1);
      expect(shot.popped.length).toBeLessThanOrEqual(19);
      expect(shot.popped[0]).toMatchObject({ row: shot.at.row, col: shot.at.col });
      expect(board.misses).toBe(0);
    }
    expect(landed).toBeGreaterThan(150);
  });

  it.each([
    ['alone in row 0 it keeps the shooter colour', [], 2, { row: 0, col: 5 }],
    ['it takes the colour of its first occupied neighbour', ['....13.....'], 1, { row: 1, col: 4 }],
  ] as const)('rainbow: %s', (_, rows, color, at) => {
    const board = new Board(level([...rows]));
    board.cur = 2;
    board.special = 'rainbow';
    const shot = board.shoot(aimAt(board, at.row, at.col));
    expect(shot?.color).toBe(color);
    expect(shot?.special).toBe('rainbow');
    expect(board.special).toBe('');
  });

  it.each([
    ['no shots are left', { moves: 0 }],
    ['the level is already won', { goals: [{ kind: 'clear', need: 0, have: 0 }] as Goal[] }],
  ])('a shot is refused, changing nothing, when %s', (_, extra) => {
    const board = new Board(level(['0123'], extra));
    board.special = 'bomb';
    const before = snapshot(board);
    expect(board.shoot(UP)).toBeNull();
    expect(snapshot(board)).toBe(before);
  });

  it('a shot with nowhere to settle is refused and the armed special waits for the next shot', () => {
    const rows = Array.from({ length: 15 }, (_, r) => (r % 2 ? '1212121212' : '21212121212'));
    const board = new Board(level(rows));
    board.special = 'rainbow';
    const before = snapshot(board);
    expect(board.trace(UP).cell).toBeNull();
    expect(board.shoot(UP)).toBeNull();
    expect(snapshot(board)).toBe(before);
    board.g[14] = Array(11).fill(null);
    expect(board.shoot(UP)?.special).toBe('rainbow');
  });
});

describe('the ceiling and the red line', () => {
  /** Straight-up shots of alternating colours stack in a zigzag that never matches. */
  function miss(board: Board, i: number) {
    board.cur = i % 2;
    return board.shoot(UP);
  }

  it('the eighth miss in a row brings down a row of 11 draws and flips the parity', () => {
    const board = new Board(level([], { press: 8, colors: 5 }));
    for (let i = 0; i < 7; i++) expect(miss(board, i)?.pressed).toBe(false);
    expect(board.misses).toBe(7);
    const before = picture(board);
    const probe = Object.assign(Object.create(Rng.prototype), board.rng) as Rng;
    const shot = miss(board, 7);
    expect(shot?.pressed).toBe(true);
    expect(shot?.at).toEqual({ row: 7, col: 4 });
    expect([board.par, board.misses]).toEqual([1, 0]);
    const fresh = Array.from({ length: 11 }, () => probe.int(5));
    expect(board.g[0].map((cell) => cell?.c ?? -1)).toEqual([...fresh.slice(0, 10), -1]);
    expect(board.g[0].every((cell) => !cell || cell.k === Normal)).toBe(true);
    // Everything else moved down a row, the shot's bubble included.
    expect(picture(board).slice(1, 8)).toEqual(before.slice(0, 7));
    expect(board.g[8][4]).toEqual({ c: 1, k: Normal });
    expect(board.cols(0)).toBe(10);
    expect(board.pos(1, 0).x).toBe(1);
  });

  it('a level that never presses keeps counting misses', () => {
    const board = new Board(level([], { press: 0 }));
    for (let i = 0; i < 10; i++) expect(miss(board, i)?.pressed).toBe(false);
    expect([board.misses, board.par, board.lowest()]).toEqual([10, 0, 9]);
  });

  it('a press that pushes a bubble into row 14 ends play in the same shot', () => {
    const chain = Array.from({ length: 14 }, (_, r) => (r % 2 ? '.....1....' : '.....0.....'));
    const board = new Board(level(chain, { press: 1 }));
    board.cur = 3;
    const shot = board.shoot(aimAt(board, 0, 0));
    expect(shot?.pressed).toBe(true);
    expect(board.lowest()).toBe(14);
    expect(board.moves).toBe(0);
  });

  it('a bubble left in row 14 ends play even on a winning shot, leaving no bonus', () => {
    const chain: string[] = Array.from({ length: 15 }, (_, r) => (r % 2 ? '1.........' : '0..........'));
    chain[0] = '0.......22.';
    const board = new Board(level(chain, { goals: [{ kind: 'clear', need: 3, have: 0 }] }));
    board.cur = 2;
    board.shoot(aimAt(board, 0, 10));
    expect(board.won).toBe(true);
    expect(board.moves).toBe(0);
    expect(board.bonus()).toBe(0);
  });
});

describe('stars and bonus', () => {
  it.each([
    [50, 1],
    [199, 1],
    [200, 2],
    [300, 3],
  ])('a won level with score %d earns %d stars', (score, stars) => {
    const board = new Board(level(['0'], { goals: [{ kind: 'clear', need: 1, have: 0 }] }));
    board.score = score;
    expect(board.stars).toBe(0);
    board.goals[0].have = 1;
    expect(board.stars).toBe(stars);
  });

  it('turns 4 shots left into 600 points once', () => {
    const board = new Board(level(['0'], { moves: 4 }));
    board.score = 90;
    expect(board.bonus()).toBe(600);
    expect([board.score, board.moves]).toEqual([690, 0]);
    expect(board.bonus()).toBe(0);
    expect(board.score).toBe(690);
  });
});

describe('playing a generated level', () => {
  it('the same level and the same aims replay identically', () => {
    const play = () => {
      const board = new Board(makeLevel(45, 'adult', 111));
      const shots: unknown[] = [];
      for (let i = 0; i < 40 && board.moves > 0 && !board.won; i++) {
        shots.push(board.shoot(-Math.PI / 2 + Math.sin(i * 1.7) * 1.2));
      }
      return { shots, grid: picture(board), score: board.score, par: board.par };
    };
    const first = play();
    expect(first.shots.length).toBeGreaterThan(5);
    expect(play()).toEqual(first);
  });

  it('never leaves a bubble in slot 10 of an odd row', () => {
    const board = new Board(makeLevel(45, 'adult', 111));
    for (let i = 0; i < 60 && board.moves > 0 && !board.won; i++) {
      board.shoot(-Math.PI / 2 + Math.cos(i * 2.3) * 1.3);
      board.g.forEach((row, r) => {
        if (board.odd(r)) expect(row[10]).toBeNull();
      });
    }
  });
});
