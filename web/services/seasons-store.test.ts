import { describe, expect, it, vi } from 'vitest';
import type { SeasonsFile } from './calendar';
import { BUILTIN_SEASONS } from './seasons-builtin';
import { GAME_SLOTS } from './catalogue';
import { SEASONS_KEY, loadSeasons, refreshSeasons, seasonOverride, seasonParam, seasonState, type FetchText } from './seasons-store';

const entry = { id: 'fair', name: 'Fair', kind: 'event', from: '07-01', to: '07-10', palette: { base: '#abcdef' } };
const edition = (updated: string | undefined, extra: object = {}) =>
  JSON.stringify({ v: 1, ...(updated === undefined ? {} : { updated }), seasons: [entry], ...extra });

/** A store over a map; `failWrites` makes every write throw, `failReads` every read. */
function memoryStore(initial: Record<string, string> = {}, opts: { failReads?: boolean; failWrites?: boolean } = {}) {
  const data = new Map(Object.entries(initial));
  const writes: [string, string][] = [];
  return {
    data,
    writes,
    getItem(key: string) {
      if (opts.failReads) throw new Error('storage off');
      return data.get(key) ?? null;
    },
    setItem(key: string, value: string) {
      if (opts.failWrites) throw new Error('quota');
      writes.push([key, value]);
      data.set(key, value);
    },
  };
}

/** The device's day in these tests: files of editions up to 2027-03-07 are not from the future. */
const TODAY = new Date(2027, 2, 5, 23, 30);

describe('loading the calendar at start', () => {
  it.each([
    ['an edition two days ahead', edition('2027-03-07'), 'cached'],
    ['an edition three days ahead', edition('2027-03-08'), 'builtin'],
    ['a far-future edition', edition('9999-12-31'), 'builtin'],
    ['an edition that is no real date', edition('2027-02-30'), 'builtin'],
    ['nothing cached', undefined, 'builtin'],
    ['unparsable text', '{"v":1,', 'builtin'],
    ['an invalid file', JSON.stringify({ v: 1, updated: '2027-01-01', seasons: [{ ...entry, id: 'Fair' }] }), 'builtin'],
    ['an older edition', edition('2026-11-27'), 'builtin'],
    ['a file without an edition date', edition(undefined), 'builtin'],
    ['an edition date that is not text', JSON.stringify({ v: 1, updated: 20270101, seasons: [entry] }), 'builtin'],
    ['the same edition', edition('2026-11-28'), 'cached'],
    ['a newer edition', edition('2027-03-01'), 'cached'],
  ])('with %s uses the %s file', (_name, text, which) => {
    const store = memoryStore(text === undefined ? {} : { [SEASONS_KEY]: text });
    const file = loadSeasons(store, BUILTIN_SEASONS, TODAY);
    if (which === 'builtin') expect(file).toBe(BUILTIN_SEASONS);
    else expect(file.seasons.map((s) => s.id)).toEqual(['fair']);
    expect(store.writes).toEqual([]);
  });

  it('uses the built-in file when the store cannot be read', () => {
    expect(loadSeasons(memoryStore({}, { failReads: true }))).toBe(BUILTIN_SEASONS);
  });
});

describe('the diagnostic season parameter', () => {
  const today = new Date(2026, 4, 5, 9, 30);
  it.each([
    ['ramadan', new Date(2027, 1, 8, 12)],
    ['eidadha', new Date(2027, 4, 15, 12)],
    ['winter', new Date(2026, 11, 1, 12)],
    ['halloween', new Date(2026, 9, 20, 12)],
  ])('%s fixes the clock at noon of its first day', (id, moment) => {
    expect(seasonOverride(BUILTIN_SEASONS, id, today)).toEqual(moment);
  });

  it.each([['nosuch'], [null], ['']])('%s leaves the clock alone', (id) => {
    expect(seasonOverride(BUILTIN_SEASONS, id, today)).toBeNull();
  });

  it('is read from the query text', () => {
    expect(seasonParam('?debug&season=eid')).toBe('eid');
    expect(seasonParam('?debug')).toBeNull();
  });
});

describe('refreshing the calendar from the service', () => {
  const current: SeasonsFile = BUILTIN_SEASONS;
  const answer = (text: string, ok = true): FetchText => vi.fn(async () => ({ ok, text: async () => text }));

  it('asks for the seasons file at the service base with caching disabled', async () => {
    const fetch = answer(edition('2027-03-01'));
    await refreshSeasons({ base: 'https://play.test', current, store: memoryStore(), fetch, today: TODAY });
    expect(fetch).toHaveBeenCalledWith('https://play.test/seasons.json', { cache: 'no-store' });
  });

  it('stores the received text before handing back a strictly newer file', async () => {
    const text = edition('2026-11-29');
    const store = memoryStore();
    const adopted = await refreshSeasons({ base: '', current, store, fetch: answer(text), today: TODAY });
    expect(store.writes).toEqual([[SEASONS_KEY, text]]);
    expect(adopted?.updated).toBe('2026-11-29');
    expect(loadSeasons(store, BUILTIN_SEASONS, TODAY)).toEqual(adopted);
  });

  it.each([
    ['the same edition', answer(edition('2026-11-28'))],
    ['an older edition', answer(edition('2026-01-01'))],
    ['no edition date', answer(edition(undefined))],
    ['an invalid file', answer(edition('2027-03-01', { v: 2 }))],
    ['bad JSON', answer('<html>oops</html>')],
    ['an unsuccessful status', answer(edition('2027-03-01'), false)],
    ['a far-future edition', answer(edition('2099-01-01'))],
    ['no connection', vi.fn(async () => Promise.reject(new TypeError('offline')))],
  ])('changes nothing on %s', async (_name, fetch) => {
    const store = memoryStore();
    expect(await refreshSeasons({ base: '', current, store, fetch, today: TODAY })).toBeNull();
    expect(store.writes).toEqual([]);
  });

  it('does not adopt a newer file that the store refuses', async () => {
    const store = memoryStore({}, { failWrites: true });
    expect(await refreshSeasons({ base: '', current, store, fetch: answer(edition('2027-03-01')), today: TODAY })).toBeNull();
  });
});

describe('the season state of a calendar', () => {
  it('holds the season, its track, the catalogue and the style values', () => {
    const state = seasonState(BUILTIN_SEASONS, new Date(2026, 9, 25, 12), GAME_SLOTS);
    expect(state.season?.key).toBe('halloween-2026');
    expect(state.dataSeason).toBe('halloween');
    expect(state.style).toEqual({ '--zq-base': '#ff7a1a', '--zq-deep': '#1c0f2e', '--zq-light': '#ffe9d6', '--zq-accent': '#8a3cff' });
    expect(state.track.map((t) => t.pts)).toEqual([3, 8, 14, 22, 31, 42, 54, 68, 84, 103]);
    expect(state.catalogue).toHaveLength(83);
  });

  it('has no track, no data-season and no style values without a season', () => {
    const state = seasonState(BUILTIN_SEASONS, new Date(2032, 1, 29, 12), GAME_SLOTS);
    expect(state).toMatchObject({ season: null, track: [], dataSeason: '', style: null });
    expect(state.catalogue).toHaveLength(83);
  });

  it('brings the looks of a newly adopted file into the catalogue', () => {
    const file = JSON.parse(edition('2027-03-01')) as SeasonsFile;
    const state = seasonState(file, new Date(2027, 6, 4, 12), GAME_SLOTS);
    expect(state.season?.key).toBe('fair-2027');
    expect(state.catalogue.map((l) => l.id).slice(0, 3)).toEqual(['fair-board', 'fair-board-night', 'fair-board-deluxe']);
  });
});
