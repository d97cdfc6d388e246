import { describe, expect, it } from 'vitest';
import { BOOSTERS } from './game-texts';
import { boosterAwards, recordLevelWin, rewardLine, totalStars, withStars } from './rewards';
import { defaultSave } from './save';

describe('the star text', () => {
  it.each([
    ['', 1, 2, '2'],
    ['2', 1, 3, '3'],
    ['3', 1, 2, '3'],
    ['', 4, 1, '0001'],
    ['21', 5, 3, '21003'],
    ['2131', 2, 3, '2331'],
  ])('%j with level %d at %d stars becomes %j', (stars, n, k, expected) => {
    expect(withStars(stars, n, k)).toBe(expected);
  });

  it('adds every digit for the star pill', () => {
    expect(totalStars('')).toBe(0);
    expect(totalStars('3021')).toBe(6);
  });
});

describe('booster awards', () => {
  it.each([
    [5, ['bomb'], 'Reward: +1 💣'],
    [10, ['bomb', 'rainbow'], 'Reward: +1 💣 +1 🌈'],
    [15, ['bomb'], 'Reward: +1 💣'],
    [7, [], ''],
  ])('level %d gives %j', (n, ids, line) => {
    const awards = boosterAwards(n, BOOSTERS);
    expect(awards.map((b) => b.id)).toEqual(ids);
    expect(rewardLine(awards)).toBe(line);
  });
});

describe('booking a win', () => {
  it('raises top and the boosters on a first win of level 10', () => {
    const save = { ...defaultSave(BOOSTERS), top: 10 };
    const awards = recordLevelWin(save, 10, 2, 4200, BOOSTERS);
    expect(rewardLine(awards)).toBe('Reward: +1 💣 +1 🌈');
    expect(save).toMatchObject({ top: 11, stars: '0000000002', best: { '10': 4200 }, boost: { bomb: 4, rainbow: 3 } });
  });

  it('keeps top, stars and boosters on a weaker replay, but raises the best score', () => {
    const save = { ...defaultSave(BOOSTERS), top: 11, stars: '0000000003', best: { '10': 3000 } };
    const awards = recordLevelWin(save, 10, 1, 3500, BOOSTERS);
    expect(awards).toEqual([]);
    expect(save).toMatchObject({ top: 11, stars: '0000000003', best: { '10': 3500 }, boost: { bomb: 3, rainbow: 2 } });
  });

  it('counts a booster missing from the record as 0 before adding', () => {
    const save = { ...defaultSave(BOOSTERS), top: 5, boost: { rainbow: 1 } };
    recordLevelWin(save, 5, 1, 100, BOOSTERS);
    expect(save.boost).toEqual({ rainbow: 1, bomb: 1 });
  });

  it('turns a first 2-star win of level 1 into "2", and a later 3-star replay into "3"', () => {
    const save = defaultSave(BOOSTERS);
    recordLevelWin(save, 1, 2, 2000, BOOSTERS);
    expect([save.stars, save.top]).toEqual(['2', 2]);
    recordLevelWin(save, 1, 3, 4000, BOOSTERS);
    expect([save.stars, save.top]).toEqual(['3', 2]);
  });
});
