import { describe, expect, it } from 'vitest';
import {
  LOOK_RULES,
  Normal,
  Star,
  balanceValue,
  dailyHash,
  dailyLevel,
  makeLevel,
  selectLevel,
  type Audience,
  type LevelRecord,
} from './index';

const colours = (lv: LevelRecord) => lv.rows.map((row) => row.map((cell) => (cell ? cell.c : -1)));
const count = (lv: LevelRecord, match: (k: number) => boolean = () => true) =>
  lv.rows.flat().filter((cell) => cell && match(cell.k)).length;

describe('map level 1 of each look', () => {
  it('Gems: a "b" level of 6 full rows, clear goal 53, 26 shots, thresholds from 16.5 rounded up', () => {
    const lv = selectLevel(1, LOOK_RULES.bubble);
    expect(lv).toEqual(makeLevel(1, 'teen', 88, -4));
    expect({ ...lv, rows: undefined }).toEqual({
      n: 1,
      moves: 26,
      goals: [{ kind: 'clear', need: 53, have: 0 }],
      colors: 4,
      rows: undefined,
      press: 0,
      stars: [1700, 2700, 3900],
      seed: 119,
    });
    expect(colours(lv)).toEqual([
      [1, 1, 1, 1, 2, 3, 1, 1, 1, 1, 1],
      [1, 1, 1, 2, 2, 2, 0, 0, 2, 1, 1],
      [1, 1, 1, 2, 3, 3, 0, 0, 0, 1, 1],
      [1, 3, 3, 0, 0, 0, 0, 1, 3, 3, 3],
      [3, 1, 0, 0, 0, 0, 3, 2, 2, 2, 3],
      [3, 3, 3, 3, 3, 3, 3, 0, 3, 0, 0],
    ]);
    expect(lv.rows.flat().every((cell) => cell?.k === Normal)).toBe(true);
  });

  it('Animals: 5 full rows of 3 colours, clear goal 41, 33 shots', () => {
    const lv = selectLevel(1, LOOK_RULES.pop);
    expect(lv).toEqual(makeLevel(1, 'kids', 99, 0));
    expect(lv.rows).toHaveLength(5);
    expect(count(lv)).toBe(55);
    expect(new Set(lv.rows.flat().map((cell) => cell?.c))).toEqual(new Set([0, 1, 2]));
    expect({ ...lv, rows: undefined }).toEqual({
      n: 1,
      moves: 33,
      goals: [{ kind: 'clear', need: 41, have: 0 }],
      colors: 3,
      rows: undefined,
      press: 0,
      stars: [1400, 2200, 3200],
      seed: 130,
    });
  });

  it('Orbs level 4 (a bar): next seed with 8 extra shots, pattern 4, two stars to free', () => {
    const lv = selectLevel(4, LOOK_RULES.orb);
    expect(lv).toEqual(makeLevel(4, 'adult', 112, 8));
    expect(lv.rows).toHaveLength(7);
    expect(count(lv)).toBe(69);
    // Pattern 4 keeps only columns 2–8 in the last two rows.
    for (const r of [5, 6]) {
      expect(lv.rows[r].map((cell) => cell !== null)).toEqual([false, false, ...Array(7).fill(true), false, false]);
    }
    expect({ ...lv, rows: undefined }).toEqual({
      n: 4,
      moves: 34,
      goals: [{ kind: 'star', need: 2, have: 0 }],
      colors: 4,
      rows: undefined,
      press: 7,
      stars: [1700, 2700, 3900],
      seed: 236,
    });
    expect(count(lv, (k) => k === Star)).toBe(2);
  });
});

describe('level generator', () => {
  const audiences: Audience[] = ['kids', 'teen', 'adult'];
  const levels = Array.from({ length: 150 }, (_, i) => i + 1);

  it('stars never sit in the top row, the bottom row or slot 10 of an odd row, and match the need', () => {
    let starLevels = 0;
    for (const audience of audiences) {
      for (const n of levels) {
        const lv = makeLevel(n, audience, 7);
        const placed = lv.rows.flatMap((row, r) =>
          row.flatMap((cell, c) => (cell?.k === Star ? [{ r, c }] : [])),
        );
        const goal = lv.goals[0];
        if (goal.kind !== 'star') {
          expect(placed).toEqual([]);
          continue;
        }
        starLevels++;
        expect(placed).toHaveLength(goal.need);
        for (const { r, c } of placed) {
          expect(r).toBeGreaterThan(0);
          expect(r).toBeLessThan(lv.rows.length - 1);
          expect(c === 10 && r % 2 === 1).toBe(false);
        }
      }
    }
    expect(starLevels).toBeGreaterThan(50);
  });

  it('levels 1 and 2 always have a clear goal; colour goals need at least 6', () => {
    for (const audience of audiences) {
      for (const seed of [0, 1, 88, 99, 111, 29544]) {
        for (const n of [1, 2]) expect(makeLevel(n, audience, seed).goals[0].kind).toBe('clear');
      }
      for (const n of levels) {
        const goal = makeLevel(n, audience).goals[0];
        if (goal.kind === 'color') expect(goal.need).toBeGreaterThanOrEqual(6);
      }
    }
  });

  it.each([
    ['teen', 12, 4], ['teen', 13, 5], ['teen', 60, 5], ['teen', 64, 6], ['teen', 65, 5],
    ['kids', 15, 3], ['kids', 16, 4], ['kids', 51, 5], ['adult', 10, 4], ['adult', 40, 5], ['adult', 41, 6],
  ] as const)('%s level %d plays with %d colours', (audience, n, k) => {
    const lv = makeLevel(n, audience);
    expect(lv.colors).toBe(k);
    expect(lv.rows.flat().every((cell) => !cell || cell.c < k)).toBe(true);
  });

  it.each([
    ['kids', 1, 0], ['kids', 200, 0], ['teen', 29, 0], ['teen', 30, 8], ['adult', 19, 7], ['adult', 20, 5],
  ] as const)('%s level %d presses the ceiling every %d misses', (audience, n, press) => {
    expect(makeLevel(n, audience).press).toBe(press);
  });

  it('pattern 2 narrows to columns 2–8 from row 8, keeping both columns at the exact bound of 3 on row 10', () => {
    const open = (lv: LevelRecord, r: number) => lv.rows[r].map((cell) => cell !== null);
    const funnel = levels
      .map((n) => makeLevel(n + 60, 'adult'))
      .find((lv) => lv.rows.length === 11 && open(lv, 4).every(Boolean) && !open(lv, 5)[0] && !open(lv, 8)[1]);
    expect(funnel).toBeDefined();
    const lv = funnel as LevelRecord;
    const middle = (from: number, to: number) => Array.from({ length: 11 }, (_, c) => c >= from && c <= to);
    for (const r of [5, 6, 7]) expect(open(lv, r)).toEqual(middle(1, 9));
    for (const r of [8, 9, 10]) expect(open(lv, r)).toEqual(middle(2, 8));
  });

  it('shots, thresholds and board seed follow the level size, hardness and extra shots', () => {
    for (const n of [3, 5, 10, 37, 90, 120]) {
      const base = makeLevel(n, 'teen', 5);
      expect(makeLevel(n, 'teen', 5, 3).moves).toBe(base.moves + 3);
      expect(makeLevel(n, 'teen', 5, -4).moves).toBe(base.moves - 4);
      expect(base.moves).toBeGreaterThanOrEqual(8);
      expect(base.seed).toBe(n * 31 + 5);
      const [t1, t2, t3] = base.stars;
      expect(t1).toBe(100 * Math.round((count(base) * 25) / 100));
      expect(t1 < t2 && t2 < t3).toBe(true);
    }
  });

  it('is deterministic and never shares rows between records', () => {
    const a = makeLevel(77, 'adult', 3);
    const b = makeLevel(77, 'adult', 3);
    expect(a).toEqual(b);
    expect(a.rows[0]).not.toBe(b.rows[0]);
  });
});

describe('level selection', () => {
  it.each([
    ['b', -4], ['f', 0], ['h', 2], ['l', 6], ['n', 8], ['|', 22],
  ])('balance character "%s" is worth %d', (ch, value) => {
    expect(balanceValue(`ff${ch}`, 3)).toBe(value);
  });

  it('levels past the string, or looks without one, are worth 0', () => {
    expect(balanceValue('bbb', 4)).toBe(0);
    expect(balanceValue('', 1)).toBe(0);
    expect(balanceValue(undefined, 1)).toBe(0);
    expect(balanceValue('bbb', 0)).toBe(0);
  });

  it.each([
    ['b', 88, -4], ['h', 88, 2], ['l', 88, 6], ['n', 88, 8], ['|', 89, 8], ['}', 89, 8],
  ])('a "%s" level is made from seed %d with %d extra shots', (ch, seed, extra) => {
    const look = { audience: 'teen' as const, seed: 88, balance: `ffff${ch}` };
    expect(selectLevel(5, look)).toEqual(makeLevel(5, 'teen', seed, extra));
  });

  it('levels beyond 200 use the look seed and no extra shots', () => {
    for (const [, look] of Object.entries(LOOK_RULES)) {
      for (const n of [201, 250]) expect(selectLevel(n, look)).toEqual(makeLevel(n, look.audience, look.seed, 0));
    }
  });
});

describe('daily level', () => {
  it('2025-01-01 hashes to 3981029544: level 32 from seed 29544, board seed the hash', () => {
    expect(dailyHash('2025-01-01')).toBe(3981029544);
    for (const audience of ['kids', 'teen', 'adult'] as const) {
      const lv = dailyLevel('2025-01-01', audience);
      expect(lv.n).toBe(32);
      expect(lv.seed).toBe(3981029544);
      expect(lv).toEqual({ ...makeLevel(32, audience, 29544, 2), seed: 3981029544 });
    }
  });

  it('differs by day and by game, and stays within levels 8–47', () => {
    expect(dailyHash('2025-01-02')).not.toBe(dailyHash('2025-01-01'));
    expect(dailyHash('2025-01-01', 'other')).not.toBe(dailyHash('2025-01-01'));
    for (let day = 1; day <= 28; day++) {
      const lv = dailyLevel(`2025-02-${String(day).padStart(2, '0')}`, 'teen');
      expect(lv.n).toBeGreaterThanOrEqual(8);
      expect(lv.n).toBeLessThanOrEqual(47);
      expect(lv.seed).toBeLessThan(2 ** 32);
    }
  });
});
