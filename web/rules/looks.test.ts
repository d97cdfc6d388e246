import { describe, expect, it } from 'vitest';
import { LOOK_RULES, balanceValue, selectLevel } from './index';
import type { LevelRecord } from './index';

const LEVELS = 200;
const looks = Object.entries(LOOK_RULES);
const mapLevels = (look: (typeof LOOK_RULES)[keyof typeof LOOK_RULES]): LevelRecord[] =>
  Array.from({ length: LEVELS }, (_, i) => selectLevel(i + 1, look));
const mean = (levels: LevelRecord[], of: (l: LevelRecord) => number) =>
  levels.reduce((sum, l) => sum + of(l), 0) / levels.length;

describe('look rules', () => {
  it.each(looks)('%s: its levels follow its own seed, the same every time', (_id, look) => {
    const levels = mapLevels(look);
    expect(mapLevels({ ...look })).toEqual(levels);
    // Another seed with the same audience and tuning deals other boards.
    const reseeded = mapLevels({ ...look, seed: look.seed + 7 });
    const same = levels.filter((l, i) => JSON.stringify(l.rows) === JSON.stringify(reseeded[i].rows));
    expect(same).toEqual([]);
  });

  it('no two looks share a board on any map level', () => {
    const boards = looks.map(([, look]) => mapLevels(look).map((l) => JSON.stringify(l.rows)));
    for (let n = 0; n < LEVELS; n++) expect(new Set(boards.map((b) => b[n])).size).toBe(looks.length);
  });

  it('every map level of every look reads a tuning the level choice knows', () => {
    for (const [, look] of looks) {
      expect(look.balance).toHaveLength(LEVELS);
      for (let n = 1; n <= LEVELS; n++) {
        const value = balanceValue(look.balance, n);
        expect(value >= -4 && value <= 8 || value === 22, `level ${n}: ${value}`).toBe(true);
      }
    }
  });

  it('the kids look deals the fewest colours and the most shots, the adult look the reverse', () => {
    const kids = mapLevels(LOOK_RULES.pop);
    const teen = mapLevels(LOOK_RULES.bubble);
    const adult = mapLevels(LOOK_RULES.orb);
    expect([LOOK_RULES.pop.audience, LOOK_RULES.bubble.audience, LOOK_RULES.orb.audience]).toEqual(['kids', 'teen', 'adult']);
    const colours = [kids, teen, adult].map((l) => mean(l, (x) => x.colors));
    const shots = [kids, teen, adult].map((l) => mean(l, (x) => x.moves));
    expect(colours[0]).toBeLessThan(colours[1]);
    expect(colours[1]).toBeLessThan(colours[2]);
    expect(shots[0]).toBeGreaterThan(shots[1]);
    expect(shots[1]).toBeGreaterThan(shots[2]);
  });
});
