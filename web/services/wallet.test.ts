import { describe, expect, it } from 'vitest';
import { GAME_SLOTS } from './catalogue';
import { currentSeason, type CurrentSeason } from './calendar';
import { BUILTIN_SEASONS } from './seasons-builtin';
import { buildTrack } from './track';
import { DAILY_GIFTS, Wallet, defaultWallet, parseWallet, walletKey } from './wallet';

function memoryStore(initial: Record<string, string> = {}, failWrites = false) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => {
      if (failWrites) throw new Error('quota');
      data.set(key, value);
    },
  };
}

const KEY = walletKey('zaqpop');
const stored = (record: object) => JSON.stringify(record);

describe('loading the wallet', () => {
  it('is kept under zaqora.zq.<game>', () => {
    expect(KEY).toBe('zaqora.zq.zaqpop');
  });

  it.each([
    ['nothing stored', null],
    ['garbage', 'not json{'],
    ['a list', '[1,2]'],
    ['null', 'null'],
    ['a record without v', stored({ gems: 500 })],
    ['a record of version 2', stored({ v: 2, gems: 500 })],
  ])('gives the default record for %s', (_name, text) => {
    expect(parseWallet(text)).toEqual(defaultWallet());
  });

  it('overlays what was stored and keeps fields it does not know', () => {
    const wallet = parseWallet(
      stored({ v: 1, gems: 120, inv: ['aurora-board'], eq: { board: 'aurora-board' }, fx: 'off', synced: true, seq: 4, pend: -30, extra: { a: 1 } }),
    );
    expect(wallet).toMatchObject({ gems: 120, inv: ['aurora-board'], eq: { board: 'aurora-board' }, fx: 'off', synced: true, seq: 4, pend: -30, extra: { a: 1 } });
    expect(wallet.daily).toEqual({ last: '', step: 0, total: 0 });
  });

  it.each([
    ['daily with only last', { daily: { last: '2027-01-01' } }, { daily: { last: '2027-01-01', step: 0, total: 0 } }],
    ['inv that is not a list', { inv: 'aurora-board' }, { inv: [] }],
    ['inv holding other than ids', { inv: ['a', 3, null, 'b'] }, { inv: ['a', 'b'] }],
    ['eq that is a list', { eq: ['board'] }, { eq: {} }],
    ['gems as text', { gems: '500' }, { gems: 0 }],
    ['points as text', { seasons: { 'winter-2026': { pts: '40', free: 'x' } } }, { seasons: { 'winter-2026': { pts: 0, free: [], prem: [] } } }],
    ['a daily step as text', { daily: { last: '', step: '3' } }, { daily: { last: '', step: 0, total: 0 } }],
    // Pending gems are a difference and may be negative; the balance and the counts may not.
    ['negative gems and pend', { gems: -50, pend: -80 }, { gems: 0, pend: -80 }],
    ['negative counts', { seq: -3, daily: { last: '', total: -1 } }, { seq: 0, daily: { last: '', step: 0, total: 0 } }],
  ])('loads a record with %s', (_name, fields, expected) => {
    expect(parseWallet(stored({ v: 1, ...fields }))).toMatchObject(expected);
  });

  it('gives the default record when the store cannot be read, and writes nothing while loading', () => {
    const store = {
      getItem: () => {
        throw new Error('storage off');
      },
      setItem: () => {
        throw new Error('must not write');
      },
    };
    expect(new Wallet('zaqpop', store).load()).toEqual(defaultWallet());
  });
});

describe('a stored wallet that could not be read is never lost', () => {
  const real = stored({ v: 1, gems: 900, inv: ['aurora-board'] });

  it('does not write over the record after a read the store refused once', () => {
    const store = memoryStore({ [KEY]: real });
    let refuse = true;
    const flaky = {
      getItem: (key: string) => {
        if (refuse) {
          refuse = false;
          throw new Error('busy');
        }
        return store.getItem(key);
      },
      setItem: store.setItem,
    };
    const wallet = new Wallet('zaqpop', flaky);
    expect(wallet.load().gems).toBe(0);
    expect(wallet.loaded).toBe('failed');
    wallet.give({ gems: 10 });
    expect(wallet.record.gems).toBe(10);
    expect(store.data.get(KEY)).toBe(real);
  });

  it('never writes over a record of a newer version', () => {
    const newer = stored({ v: 2, gems: 900, purse: { gems: 900 } });
    const store = memoryStore({ [KEY]: newer });
    const wallet = new Wallet('zaqpop', store);
    wallet.load();
    expect(wallet.loaded).toBe('newer');
    wallet.give({ gems: 10 });
    expect(store.data.get(KEY)).toBe(newer);
  });

  it.each([
    ['broken JSON', '{"v":1,"gems":900'],
    ['a list', '[1,2]'],
    ['a record without a version', stored({ gems: 900 })],
  ])('keeps %s under the backup key before the first save replaces it', (_name, text) => {
    const store = memoryStore({ [KEY]: text });
    const wallet = new Wallet('zaqpop', store);
    wallet.load();
    expect(wallet.loaded).toBe('unreadable');
    expect(store.data.size).toBe(1);
    wallet.give({ gems: 10 });
    expect(store.data.get(wallet.backupKey)).toBe(text);
    expect(JSON.parse(store.data.get(KEY)!)).toMatchObject({ v: 1, gems: 10 });
  });

  it('leaves an unreadable record in place when the backup key holds other text or refuses it', () => {
    const kept = memoryStore({ [KEY]: 'broken', [`${KEY}.unread`]: 'older broken' });
    const wallet = new Wallet('zaqpop', kept);
    wallet.load();
    wallet.give({ gems: 10 });
    expect(kept.data.get(KEY)).toBe('broken');
    expect(kept.data.get(`${KEY}.unread`)).toBe('older broken');

    const full = memoryStore({ [KEY]: 'broken' }, true);
    const other = new Wallet('zaqpop', full);
    other.load();
    other.give({ gems: 10 });
    expect(full.data.get(KEY)).toBe('broken');
  });

  it('writes a fresh record where nothing was stored', () => {
    const store = memoryStore();
    const wallet = new Wallet('zaqpop', store);
    wallet.load();
    expect(wallet.loaded).toBe('empty');
    wallet.give({ gems: 10 });
    expect(JSON.parse(store.data.get(KEY)!).gems).toBe(10);
  });
});

describe('gems and looks', () => {
  it('gives gems to the balance and the pending count, and saves the whole record', () => {
    const store = memoryStore();
    const wallet = new Wallet('zaqpop', store);
    wallet.load();
    wallet.give({ gems: 20 });
    expect(JSON.parse(store.data.get(KEY)!)).toMatchObject({ v: 1, gems: 20, pend: 20 });
  });

  it('adds a look once', () => {
    const wallet = new Wallet('zaqpop', memoryStore());
    wallet.give({ item: 'aurora-board' });
    wallet.give({ item: 'aurora-board' });
    expect(wallet.record.inv).toEqual(['aurora-board']);
  });

  it.each([
    [299, 300, false, 299, 0],
    [300, 300, true, 0, -300],
    [-50, 10, false, -50, 0],
  ])('with %i gems, spending %i succeeds: %s', (gems, price, ok, left, pend) => {
    const wallet = new Wallet('zaqpop', memoryStore());
    wallet.record.gems = gems;
    expect(wallet.spend(price)).toBe(ok);
    expect(wallet.record.gems).toBe(left);
    expect(wallet.record.pend).toBe(pend);
  });

  it('keeps working in memory when the store refuses to save', () => {
    const wallet = new Wallet('zaqpop', memoryStore({}, true));
    wallet.give({ gems: 40 });
    wallet.equip('board', 'aurora-board');
    expect(wallet.record).toMatchObject({ gems: 40, eq: { board: 'aurora-board' } });
    wallet.equip('board', null);
    expect(wallet.record.eq).toEqual({});
  });
});

describe('season points and claims', () => {
  const winter = currentSeason(BUILTIN_SEASONS, new Date(2027, 0, 20, 12)) as CurrentSeason;
  const track = buildTrack(winter, GAME_SLOTS);
  const key = winter.key;
  const walletWith = (pts: number) => {
    const wallet = new Wallet('zaqpop', memoryStore());
    wallet.addPoints(key, pts);
    return wallet;
  };

  it.each([
    [5.5, 6],
    [2.4, 2],
    [-3, 0],
    [Number.NaN, 0],
  ])('adding %d points adds %i', (points, added) => {
    expect(walletWith(10).addPoints(key, points)).toBe(10 + added);
  });

  it.each([
    [9, []],
    [10, [{ i: 0, premium: false }]],
    [25, [{ i: 0, premium: false }, { i: 1, premium: false }, { i: 1, premium: true }]],
  ])('with %i points in a 90-day season the claimable rewards are %j', (pts, list) => {
    expect(walletWith(pts).claimable(key, track)).toEqual(list);
  });

  it('gives a reward once and takes it off the claimable list', () => {
    const wallet = walletWith(45);
    expect(wallet.claim(key, track, 2, false)).toEqual({ item: 'winter-board' });
    expect(wallet.claim(key, track, 2, false)).toBeNull();
    expect(wallet.record.inv).toEqual(['winter-board']);
    expect(wallet.claimable(key, track).some((c) => c.i === 2)).toBe(false);
  });

  it.each([
    ['a tier out of reach', 3, false],
    ['a tier without a premium reward', 0, true],
    ['a tier that does not exist', 10, false],
  ])('refuses %s and changes nothing', (_name, index, premium) => {
    const wallet = walletWith(45);
    const before = JSON.stringify(wallet.record);
    expect(wallet.claim(key, track, index, premium)).toBeNull();
    expect(JSON.stringify(wallet.record)).toBe(before);
  });

  it('marks a premium deluxe look as claimed and adds it to the inventory', () => {
    const wallet = walletWith(25);
    expect(wallet.claim(key, track, 1, true)).toEqual({ item: 'winter-board-deluxe' });
    expect(wallet.record.seasons[key].prem).toEqual([1]);
    expect(wallet.record.inv).toEqual(['winter-board-deluxe']);
    expect(wallet.claim(key, track, 1, true)).toBeNull();
  });

  it('keeps points per season key', () => {
    const wallet = walletWith(30);
    expect(wallet.season('winter-2027').pts).toBe(0);
    expect(wallet.season(key).pts).toBe(30);
  });
});

describe('the daily gift', () => {
  const day = (d: number) => new Date(2027, 0, d, 9);

  it('is given once a day', () => {
    const wallet = new Wallet('zaqpop', memoryStore());
    expect(wallet.dailyReady(day(1))).toBe(true);
    expect(wallet.claimDaily(day(1))).toEqual({ gems: 10 });
    expect(wallet.dailyReady(new Date(2027, 0, 1, 23, 59))).toBe(false);
    expect(wallet.claimDaily(new Date(2027, 0, 1, 23, 59))).toBeNull();
    expect(wallet.record.gems).toBe(10);
    expect(wallet.dailyReady(day(2))).toBe(true);
  });

  it.each([
    ['consecutive days', [1, 2, 3, 4, 5, 6, 7, 8]],
    ['days with gaps', [1, 3, 4, 9, 10, 20, 21, 30]],
  ])('cycles through the week on %s', (_name, days) => {
    const wallet = new Wallet('zaqpop', memoryStore());
    const gifts = days.map((d) => wallet.claimDaily(day(d)));
    expect(gifts).toEqual([...DAILY_GIFTS, 10].map((gems) => ({ gems })));
    expect(wallet.record.daily).toEqual({ last: `2027-01-${String(days[7]).padStart(2, '0')}`, step: 1, total: 8 });
    expect(wallet.record.gems).toBe(210);
  });

  it.each([
    [9, 20],
    [-1, 60],
    [3.7, 25],
  ])('reads a stored step of %d as the gift of %i gems', (step, gems) => {
    const wallet = new Wallet('zaqpop', memoryStore({ [KEY]: stored({ v: 1, daily: { last: '', step } }) }));
    wallet.load();
    expect(wallet.claimDaily(day(1))).toEqual({ gems });
  });
});
