import { describe, expect, it } from 'vitest';
import { currentSeason } from '../calendar';
import { buildCatalogue, GAME_SLOTS, GOLD } from '../catalogue';
import { BUILTIN_SEASONS } from '../seasons-builtin';
import { chooseEffect } from './choose';

const file = BUILTIN_SEASONS;
const catalogue = buildCatalogue(GAME_SLOTS, file.seasons);
const winter = currentSeason(file, new Date(2026, 11, 15, 12));

describe('choosing the falling effect', () => {
  it.each([
    ['off', [], winter, 'none', false],
    ['auto', [], winter, 'snow', false],
    ['auto', [], null, 'none', false],
    ['fx-halloween', ['fx-halloween'], winter, 'bats', false],
    ['fx-halloween-gold', [], winter, 'bats', true],
    ['fx-supporter', [], null, 'stars', true],
    // Not owned, or not in the catalogue: the season's own.
    ['fx-halloween', [], winter, 'snow', false],
    ['fx-gone', ['fx-gone'], winter, 'snow', false],
  ] as const)('setting %s with %j', (fx, inv, season, kind, golden) => {
    const choice = chooseEffect(fx, inv, catalogue, file, season);
    expect([choice.kind, choice.golden]).toEqual([kind, golden]);
  });

  it('a kept season effect uses that season palette; the supporter sparkle uses gold', () => {
    expect(chooseEffect('fx-spring', ['fx-spring'], catalogue, file, winter).palette.base).toBe('#f28cb3');
    expect(chooseEffect('fx-supporter', [], catalogue, file, winter).palette).toEqual(GOLD);
  });

  it('a look whose season left the file falls back to the running season', () => {
    const smaller = { ...file, seasons: file.seasons.filter((s) => s.id !== 'halloween') };
    expect(chooseEffect('fx-halloween', ['fx-halloween'], catalogue, smaller, winter).kind).toBe('snow');
  });
});
