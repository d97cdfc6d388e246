// The level generator. No level is stored: the same four numbers always give the same record, so
// the order of the random draws below is part of the rules. Changing it changes every level.
import { Rng } from './rng';
import { roundHalfUp } from './round';
import { Normal, Star, type Audience, type Cell, type Goal, type LevelRecord } from './types';

const SLOTS = 11;
const STAR_TRIES = 300;

interface AudienceTuning {
  seedAddend: number;
  /** The level at which progress reaches 1. */
  span: number;
  colours(n: number): number;
  baseRows: number;
  rowGrowth: number;
  /** Chance that a bubble repeats the colour to its left or above it. */
  runChance: number;
  starChance: number;
  clearFraction: number;
  shotsDivisor: number;
  shotsAddend: number;
  press(n: number): number;
}

export const AUDIENCES: Readonly<Record<Audience, AudienceTuning>> = {
  kids: {
    seedAddend: 11,
    span: 120,
    colours: (n) => (n <= 15 ? 3 : n <= 50 ? 4 : 5),
    baseRows: 5,
    rowGrowth: 3,
    runChance: 0.55,
    starChance: 0.25,
    clearFraction: 0.75,
    shotsDivisor: 2.2,
    shotsAddend: 8,
    press: () => 0,
  },
  teen: {
    seedAddend: 22,
    span: 90,
    colours: (n) => (n <= 12 ? 4 : n <= 60 ? 5 : n % 4 === 0 ? 6 : 5),
    baseRows: 6,
    rowGrowth: 4,
    runChance: 0.42,
    starChance: 0.55,
    clearFraction: 0.8,
    shotsDivisor: 2.6,
    shotsAddend: 5,
    press: (n) => (n < 30 ? 0 : 8),
  },
  adult: {
    seedAddend: 33,
    span: 60,
    colours: (n) => (n <= 10 ? 4 : n <= 40 ? 5 : 6),
    baseRows: 7,
    rowGrowth: 4,
    runChance: 0.3,
    starChance: 0.55,
    clearFraction: 0.8,
    shotsDivisor: 3,
    shotsAddend: 3,
    press: (n) => (n < 20 ? 7 : 5),
  },
};

/** Which slots of a level's rows hold bubbles, by pattern 0–4. */
function isOpen(pattern: number, row: number, col: number, rowCount: number): boolean {
  switch (pattern) {
    case 1:
      return row < 2 || (col + row) % 4 !== 0;
    case 2:
      // A funnel narrowing downwards around the middle column.
      return Math.abs(col - 5) <= 11 / 2 - row * 0.35 + 1;
    case 3:
      return row < 2 || !(col === 1 || col === 4 || col === 7 || col === 10);
    case 4:
      return row < rowCount - 2 || (col >= 2 && col <= 8);
    default:
      return true;
  }
}

function countBubbles(rows: (Cell | null)[][], match: (cell: Cell) => boolean): number {
  let count = 0;
  for (const row of rows) for (const cell of row) if (cell && match(cell)) count++;
  return count;
}

export function makeLevel(n: number, audience: Audience, seed = 0, extra = 0): LevelRecord {
  const tune = AUDIENCES[audience];
  const rng = new Rng(n * 6007 + seed * 7919 + tune.seedAddend);
  const progress = Math.min(1, n / tune.span);
  const hardness = n % 10 === 0 ? 2 : n % 5 === 0 ? 1 : 0;
  const colours = tune.colours(n);
  const rowCount = Math.min(11, roundHalfUp(tune.baseRows + progress * tune.rowGrowth + hardness));
  const pattern = n < 4 ? 0 : rng.int(5);

  const rows: (Cell | null)[][] = [];
  for (let r = 0; r < rowCount; r++) {
    const above = r > 0 ? rows[r - 1] : null;
    const row: (Cell | null)[] = [];
    for (let c = 0; c < SLOTS; c++) {
      if (!isOpen(pattern, r, c, rowCount)) {
        row.push(null);
        continue;
      }
      const left = c > 0 ? row[c - 1] : null;
      const up = above ? above[c] : null;
      let colour = -1;
      if (left && rng.next() < tune.runChance) colour = left.c;
      if (colour < 0 && up && rng.next() < tune.runChance) colour = up.c;
      if (colour < 0) colour = rng.int(colours);
      row.push({ c: colour, k: Normal });
    }
    rows.push(row);
  }
  const bubbles = countBubbles(rows, () => true);

  let kind: Goal['kind'] = 'clear';
  if (n > 2) {
    if (rng.next() < tune.starChance) kind = 'star';
    else kind = rng.next() < 0.5 ? 'clear' : 'color';
  }

  let goal: Goal;
  if (kind === 'star') {
    const target = Math.min(6, 2 + roundHalfUp(3 * progress) + (hardness > 0 ? 1 : 0));
    let placed = 0;
    for (let t = 0; t < STAR_TRIES && placed < target; t++) {
      // Never the top row nor the bottom row.
      const r = Math.min(rowCount - 1, 1 + rng.int(Math.max(1, rowCount - 2)));
      const c = rng.int(SLOTS);
      const cell = rows[r][c];
      // The board drops slot 10 of odd rows, so a star there could never be freed.
      if (!cell || cell.k === Star || (c === SLOTS - 1 && r % 2 === 1)) continue;
      cell.k = Star;
      placed++;
    }
    goal = { kind, need: placed, have: 0 };
  } else if (kind === 'color') {
    const color = rng.int(colours);
    const ofColour = countBubbles(rows, (cell) => cell.c === color);
    goal = { kind, need: Math.max(6, roundHalfUp(0.8 * ofColour)), have: 0, color };
  } else {
    goal = { kind, need: roundHalfUp(bubbles * tune.clearFraction), have: 0 };
  }

  const moves =
    Math.max(8, roundHalfUp(bubbles / tune.shotsDivisor + tune.shotsAddend - 3 * progress - hardness)) +
    extra;
  const t1 = 100 * roundHalfUp((bubbles * 25) / 100);
  const t2 = 100 * roundHalfUp((t1 * 1.6) / 100);
  const t3 = 100 * roundHalfUp((t1 * 2.3) / 100);

  return {
    n,
    moves,
    goals: [goal],
    colors: colours,
    rows,
    press: tune.press(n),
    stars: [t1, t2, t3],
    seed: n * 31 + seed,
  };
}
