import { describe, expect, it } from 'vitest';
import { currentSeason, parseDay } from './calendar';
import { GAME_SLOTS, buildCatalogue, findLook, type Look } from './catalogue';
import {
  NOT_ENOUGH_GEMS,
  buyLook,
  claimAll,
  claimableNow,
  isInUse,
  restoreLooks,
  rewardToast,
  seasonPoints,
  setEffect,
  stopUsing,
  takeDailyGift,
  useLook,
  type Economy,
} from './economy';
import { BUILTIN_SEASONS } from './seasons-builtin';
import { buildTrack } from './track';
import { Wallet, walletKey } from './wallet';

const catalogue = buildCatalogue(GAME_SLOTS, BUILTIN_SEASONS.seasons);
const look = (id: string) => findLook(catalogue, id) as Look;

/** The controller's state on a given day, with its edges recorded. */
function economyOn(day: string | null, stored?: object) {
  const data = new Map<string, string>();
  if (stored) data.set(walletKey('zaqpop'), JSON.stringify({ v: 1, ...stored }));
  const wallet = new Wallet('zaqpop', { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) });
  wallet.load();
  const season = day ? currentSeason(BUILTIN_SEASONS, parseDay(day).getTime() + 12 * 3_600_000) : null;
  const toasts: string[] = [];
  const applied: [string, string | null][] = [];
  let fxChosen = 0;
  const e: Economy = {
    wallet,
    catalogue,
    season,
    track: buildTrack(season, GAME_SLOTS),
    toast: (text) => void toasts.push(text),
    apply: (slot, item) => void applied.push([slot, item ? item.palette.deep : null]),
    applyFx: () => void fxChosen++,
  };
  return { e, wallet, toasts, applied, stored: () => JSON.parse(data.get(walletKey('zaqpop')) ?? 'null'), fxCount: () => fxChosen };
}

describe('season points', () => {
  it('announces a reward once when the points reach a new tier', () => {
    const { e, toasts } = economyOn('2027-01-20', { seasons: { 'winter-2026': { pts: 40, free: [0, 1], prem: [1] } } });
    seasonPoints(e, 5);
    expect(toasts).toEqual(['Winter reward ready! Open the season to claim it.']);
    seasonPoints(e, 5);
    expect(toasts).toHaveLength(1);
    expect(e.wallet.record.seasons['winter-2026'].pts).toBe(50);
  });

  it.each([
    ['no points', '2027-01-20', 0],
    ['negative points', '2027-01-20', -5],
    ['no current season', null, 5],
  ])('does nothing with %s', (_name, day, points) => {
    const { e, toasts, stored } = economyOn(day);
    seasonPoints(e, points);
    expect(toasts).toEqual([]);
    expect(stored()).toBeNull();
  });

  it('reaches the first tier of an 8-day event with one won level', () => {
    const { e, toasts } = economyOn('2026-12-31');
    seasonPoints(e, 2 + 1);
    expect(claimableNow(e)).toEqual([{ i: 0, premium: false }]);
    expect(toasts).toEqual(['New Year reward ready! Open the season to claim it.']);
  });

  it('claims everything in reach at once', () => {
    const { e } = economyOn('2027-01-20', { seasons: { 'winter-2026': { pts: 45, free: [], prem: [] } } });
    expect(claimAll(e).map((r) => rewardToast(r, catalogue))).toEqual([
      '+20 gems', '+20 gems', 'New: Winter deluxe board', 'New: Winter board',
    ]);
    expect(claimableNow(e)).toEqual([]);
    expect(e.wallet.record.gems).toBe(40);
  });
});

describe('buying looks', () => {
  it.each([
    [299, false, 299],
    [300, true, 0],
  ])('with %i gems the Aurora board is bought: %s', (gems, bought, left) => {
    const { e, toasts, applied } = economyOn('2027-01-20', { gems });
    expect(buyLook(e, look('aurora-board'))).toBe(bought);
    expect(e.wallet.record.gems).toBe(left);
    if (bought) {
      expect(toasts).toEqual(['Aurora board is yours!']);
      expect(e.wallet.record.inv).toEqual(['aurora-board']);
      expect(e.wallet.record.eq).toEqual({ board: 'aurora-board' });
      expect(applied).toEqual([['board', '#0e2a3a']]);
    } else {
      expect(toasts).toEqual([NOT_ENOUGH_GEMS]);
      expect(e.wallet.record.inv).toEqual([]);
      expect(applied).toEqual([]);
    }
  });

  it('refuses a look without a price', () => {
    const { e, toasts } = economyOn('2027-01-20', { gems: 1000 });
    expect(buyLook(e, look('supporter-board'))).toBe(false);
    expect(toasts).toEqual([NOT_ENOUGH_GEMS]);
    expect(e.wallet.record.gems).toBe(1000);
  });

  it('uses a bought effect look as the effect setting', () => {
    const { e, fxCount } = economyOn('2027-01-20', { gems: 250 });
    expect(buyLook(e, look('fx-halloween'))).toBe(true);
    expect(e.wallet.record).toMatchObject({ fx: 'fx-halloween', eq: { fx: 'fx-halloween' } });
    expect(isInUse(e, look('fx-halloween'))).toBe(true);
    expect(fxCount()).toBe(1);
  });
});

describe('using and no longer using looks', () => {
  it('uses a deluxe look without it being in the inventory', () => {
    const { e, applied, stored } = economyOn('2027-01-20');
    useLook(e, look('winter-sparkle-deluxe'));
    expect(applied).toEqual([['sparkle', '#1c2f5c']]);
    expect(stored().eq).toEqual({ sparkle: 'winter-sparkle-deluxe' });
    expect(isInUse(e, look('winter-sparkle-deluxe'))).toBe(true);
  });

  it('returns a slot to the host default, and the effect to the season', () => {
    const { e, applied, fxCount, stored } = economyOn('2027-01-20', {
      eq: { board: 'aurora-board', fx: 'fx-winter' },
      fx: 'fx-winter',
      inv: ['aurora-board', 'fx-winter'],
    });
    stopUsing(e, 'board');
    stopUsing(e, 'fx');
    expect(applied).toEqual([['board', null]]);
    expect(fxCount()).toBe(1);
    expect(stored()).toMatchObject({ eq: {}, fx: 'auto' });
  });

  it.each([['off'], ['auto']] as const)('setting the effect to %s forgets an effect look in use', (setting) => {
    const { e, fxCount, stored } = economyOn('2027-01-20', { eq: { fx: 'fx-winter' }, fx: 'fx-winter', inv: ['fx-winter'] });
    setEffect(e, setting);
    expect(stored()).toMatchObject({ eq: {}, fx: setting });
    expect(isInUse(e, look('fx-winter'))).toBe(false);
    expect(fxCount()).toBe(1);
  });

  it('restores owned looks in use at start and leaves the others stored but unapplied', () => {
    const eq = { sparkle: 'candy-sparkle', board: 'winter-board-deluxe', fx: 'fx-winter', old: 'gone-board', glow: 'ember-board' };
    const { e, applied } = economyOn('2027-01-20', { eq, inv: ['candy-sparkle', 'fx-winter'] });
    restoreLooks(e);
    expect(applied).toEqual([
      ['sparkle', '#4a1f3e'],
      ['board', '#1c2f5c'],
    ]);
    expect(e.wallet.record.eq).toEqual(eq);
  });
});

describe('the daily gift with a season running', () => {
  it('gives the gift first, then five season points that may bring a reward in reach', () => {
    const { e, toasts } = economyOn('2027-01-20', { seasons: { 'winter-2026': { pts: 5, free: [], prem: [] } } });
    const now = new Date(2027, 0, 20, 9);
    expect(takeDailyGift(e, now)).toEqual({ gems: 10 });
    expect(toasts).toEqual(['+10 gems', 'Winter reward ready! Open the season to claim it.']);
    expect(e.wallet.record.seasons['winter-2026'].pts).toBe(10);
    expect(takeDailyGift(e, now)).toBeNull();
    expect(toasts).toHaveLength(2);
  });

  it('gives only the gift without a season', () => {
    const { e, toasts } = economyOn(null);
    expect(takeDailyGift(e, new Date(2032, 1, 29, 9))).toEqual({ gems: 10 });
    expect(toasts).toEqual(['+10 gems']);
    expect(e.wallet.record.seasons).toEqual({});
  });
});
