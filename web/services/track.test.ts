import { describe, expect, it } from 'vitest';
import { currentSeason, type CurrentSeason } from './calendar';
import { GAME_SLOTS } from './catalogue';
import { BUILTIN_SEASONS } from './seasons-builtin';
import { buildTrack, tierPoints } from './track';

describe('season track points', () => {
  it.each([
    [90, [10, 25, 45, 70, 100, 135, 175, 220, 270, 330]],
    [45, [10, 25, 45, 70, 100, 135, 175, 220, 270, 330]],
    [29, [6, 16, 29, 45, 64, 87, 113, 142, 174, 213]],
    [14, [3, 8, 14, 22, 31, 42, 54, 68, 84, 103]],
    [8, [3, 6, 11, 18, 25, 34, 44, 55, 68, 83]],
    [1, [3, 6, 11, 18, 25, 34, 44, 55, 68, 83]],
  ])('a %i-day season needs %j', (days, points) => {
    expect(tierPoints(days)).toEqual(points);
  });
});

describe('season track rewards', () => {
  const winter = currentSeason(BUILTIN_SEASONS, new Date(2027, 0, 20, 12)) as CurrentSeason;

  it('gives the listed rewards for the two slots of this game', () => {
    const track = buildTrack(winter, GAME_SLOTS);
    expect(track.map((t) => [t.free, t.premium])).toEqual([
      [{ gems: 20 }, null],
      [{ gems: 20 }, { item: 'winter-board-deluxe' }],
      [{ item: 'winter-board' }, null],
      [{ gems: 30 }, { gems: 80 }],
      [{ gems: 40 }, null],
      [{ item: 'fx-winter' }, { gems: 100 }],
      [{ gems: 40 }, null],
      [{ gems: 70 }, { item: 'winter-sparkle-deluxe' }],
      [{ gems: 60 }, null],
      [{ item: 'winter-sparkle' }, { item: 'fx-winter-gold' }],
    ]);
    expect(track[0].pts).toBe(10);
  });

  it('lets a single slot stand in for the second', () => {
    const track = buildTrack(winter, [{ id: 'board' }]);
    expect(track[7].premium).toEqual({ item: 'winter-board-deluxe' });
    expect(track[9].free).toEqual({ item: 'winter-board-night' });
  });

  it('is empty without a season', () => {
    expect(buildTrack(null, GAME_SLOTS)).toEqual([]);
  });
});
