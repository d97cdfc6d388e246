// Property tests over every loader of stored or received data: thousands of generated and damaged
// records each. None may throw, none may hand back NaN, Infinity or a negative count, and a
// record a loader could not read is never written over.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { BOOSTERS } from './host/game-texts';
import { MAX_TOP, loadSave, parseSave } from './host/save';
import type { KeyValueStore } from './host/storage';
import { currentSeason, isSeasonsFile, type SeasonsFile } from './services/calendar';
import { DEVICE_KEY, PLAYER_KEY, deviceId, isPlayerId, playerId } from './services/key';
import { BUILTIN_SEASONS } from './services/seasons-builtin';
import { SEASONS_KEY, loadSeasons } from './services/seasons-store';
import { readAnswer } from './services/sync';
import { loadPracticeBests, practiceKey, recordPractice } from './host/practice';
import { readDaysAnswer } from './services/daily-board';
import { Wallet, parseWallet, walletKey } from './services/wallet';

const RUNS = { numRuns: 2000 };

/** Numbers a damaged record may hold, and things that are no number at all. */
const numberish = fc.oneof(
  fc.integer({ min: -5, max: 200 }),
  fc.double({ noNaN: false }),
  fc.constantFrom(1e308, -1e308, 0.5, -0.5, Number.MAX_SAFE_INTEGER + 2, -0, 3.9999),
  fc.string({ maxLength: 4 }),
  fc.constant(null),
  fc.boolean(),
);
const dayish = fc.oneof(
  fc.constantFrom('2027-01-01', '2027-02-29', '2028-02-29', '2027-13-01', '2027-1-1', '', '9999-12-31', '2027-12-31'),
  fc.string({ maxLength: 10 }),
);

/** Text of a record: a near-miss of the right shape, any JSON, or either cut short. */
function storedText(shape: fc.Arbitrary<unknown>): fc.Arbitrary<string | null> {
  const json = fc.oneof(shape, fc.jsonValue()).map((v) => JSON.stringify(v) ?? 'undefined');
  return fc.oneof(
    json,
    fc.tuple(json, fc.nat()).map(([text, cut]) => text.slice(0, cut % (text.length + 1))),
    fc.string(),
    fc.constant(null),
  );
}

/** A store holding one text, that records writes and may refuse reads. */
function storeWith(key: string, text: string | null, refuseReads = false) {
  const data = new Map<string, string>();
  if (text !== null) data.set(key, text);
  const writes: string[] = [];
  const store: KeyValueStore = {
    getItem: (k) => {
      if (refuseReads) throw new Error('refused');
      return data.get(k) ?? null;
    },
    setItem: (k, v) => {
      writes.push(k);
      data.set(k, v);
    },
  };
  return { store, data, writes };
}

const isCount = (n: unknown) => Number.isSafeInteger(n) && (n as number) >= 0;
const finiteNumbers = (value: unknown): boolean =>
  typeof value === 'number'
    ? Number.isFinite(value)
    : typeof value !== 'object' || value === null || Object.values(value).every(finiteNumbers);

describe('the save record loader', () => {
  const shape = fc.record(
    {
      v: numberish,
      top: numberish,
      stars: fc.oneof(fc.stringMatching(/^[0-9]{0,12}$/), numberish),
      best: fc.dictionary(fc.string({ maxLength: 3 }), numberish, { maxKeys: 4 }),
      boost: fc.oneof(fc.record({ bomb: numberish, rainbow: numberish }, { requiredKeys: [] }), numberish),
      daily: fc.oneof(fc.record({ last: dayish, streak: numberish, best: numberish, bestDay: dayish }, { requiredKeys: [] }), numberish),
      settings: fc.record({ sound: fc.oneof(fc.boolean(), numberish), music: fc.oneof(fc.boolean(), numberish) }, { requiredKeys: [] }),
      games: numberish,
    },
    { requiredKeys: [] },
  );

  it('gives whole numbers in range for every stored text, and never writes', () => {
    fc.assert(
      fc.property(storedText(shape), fc.boolean(), (text, refuse) => {
        const { store, writes } = storeWith('zaqpop.save.v1', text, refuse);
        const save = loadSave(store, 'zaqpop.save.v1', { boosters: BOOSTERS });
        expect(writes).toEqual([]);
        expect(save.top >= 1 && save.top <= MAX_TOP && Number.isSafeInteger(save.top)).toBe(true);
        expect(save.stars).toMatch(/^[0-3]*$/);
        for (const n of [save.games, save.daily.streak, save.daily.best, ...Object.values(save.boost), ...Object.values(save.best)]) {
          expect(isCount(n)).toBe(true);
        }
        expect(typeof save.settings.sound).toBe('boolean');
        expect(finiteNumbers(save)).toBe(true);
      }),
      RUNS,
    );
  });

  it('never throws, whatever the text', () => {
    fc.assert(fc.property(fc.string(), (text) => void parseSave(text, BOOSTERS)), RUNS);
  });
});

describe('the wallet loader', () => {
  const progress = fc.record({ pts: numberish, free: fc.array(numberish, { maxLength: 3 }), prem: fc.anything() }, { requiredKeys: [] });
  const shape = fc.record(
    {
      v: fc.oneof(fc.constant(1), fc.constant(1), numberish),
      gems: numberish,
      pend: numberish,
      seq: numberish,
      fx: fc.oneof(fc.string({ maxLength: 5 }), numberish),
      synced: fc.oneof(fc.boolean(), numberish),
      inv: fc.oneof(fc.array(fc.oneof(fc.string({ maxLength: 6 }), numberish), { maxLength: 3 }), numberish),
      eq: fc.dictionary(fc.string({ maxLength: 6 }), fc.oneof(fc.string({ maxLength: 6 }), numberish), { maxKeys: 3 }),
      daily: fc.record({ last: dayish, step: numberish, total: numberish }, { requiredKeys: [] }),
      seasons: fc.dictionary(fc.string({ maxLength: 8 }), progress, { maxKeys: 3 }),
    },
    { requiredKeys: [] },
  );

  it('gives finite amounts and counts not below 0 for every stored text', () => {
    fc.assert(
      fc.property(storedText(shape), (text) => {
        const w = parseWallet(text);
        expect(finiteNumbers(w)).toBe(true);
        for (const n of [w.gems, w.seq, w.daily.total, ...Object.values(w.seasons).map((s) => s.pts)]) expect(n).toBeGreaterThanOrEqual(0);
        for (const s of Object.values(w.seasons)) for (const i of [...s.free, ...s.prem]) expect(isCount(i)).toBe(true);
        expect(Array.isArray(w.inv) && w.inv.every((id) => typeof id === 'string')).toBe(true);
      }),
      RUNS,
    );
  });

  it('never writes over what it could not read: the text stays, or is kept under the backup key first', () => {
    const key = walletKey('zaqpop');
    fc.assert(
      fc.property(storedText(shape), fc.boolean(), (text, refuseFirstRead) => {
        const { store, data } = storeWith(key, text);
        let refuse = refuseFirstRead;
        const flaky: KeyValueStore = {
          getItem: (k) => {
            if (refuse) {
              refuse = false;
              throw new Error('refused');
            }
            return store.getItem(k);
          },
          setItem: store.setItem,
        };
        const wallet = new Wallet('zaqpop', flaky);
        wallet.load();
        wallet.give({ gems: 5 });
        if (wallet.loaded === 'read' || wallet.loaded === 'empty') {
          expect(JSON.parse(data.get(key)!).gems).toBe(wallet.record.gems);
        } else if (wallet.loaded === 'unreadable') {
          expect(data.get(wallet.backupKey)).toBe(text);
        } else {
          expect(data.get(key)).toBe(text ?? undefined);
        }
      }),
      RUNS,
    );
  });
});

describe('the seasons file loader and the calendar', () => {
  const palette = fc.record({ base: fc.constantFrom('#5b8fd6', '#abc', 'red') });
  const entry = fc.record(
    {
      id: fc.constantFrom('winter', 'fair', 'eid-2', 'X'),
      name: fc.constantFrom('Winter', 'Fair'),
      kind: fc.constantFrom('base', 'event', 'other'),
      from: fc.oneof(fc.constantFrom('12-01', '02-29', '02-30', '13-01', '12-30'), fc.string({ maxLength: 5 })),
      to: fc.oneof(fc.constantFrom('02-28', '01-02', '12-31', '00-10'), fc.string({ maxLength: 5 })),
      dates: fc.array(fc.oneof(fc.tuple(dayish, dayish), fc.anything()), { maxLength: 3 }),
      palette,
    },
    { requiredKeys: ['id', 'name', 'palette'] },
  );
  const file = fc.record({ v: fc.constantFrom(1, 1, 2), updated: dayish, seasons: fc.array(entry, { maxLength: 4 }) }, { requiredKeys: ['v', 'seasons'] });
  const moment = fc.integer({ min: Date.UTC(1990, 0, 1), max: Date.UTC(2090, 0, 1) });

  it('every file it accepts gives a season of whole, positive lengths on every day', () => {
    fc.assert(
      fc.property(file, moment, (value, at) => {
        if (!isSeasonsFile(value)) return;
        const season = currentSeason(value as SeasonsFile, at);
        if (!season) return;
        expect(Number.isSafeInteger(season.days) && season.days >= 1).toBe(true);
        expect(Number.isSafeInteger(season.daysLeft) && season.daysLeft >= 1).toBe(true);
      }),
      RUNS,
    );
  });

  it('loading from the cache never throws nor writes, and gives a file it accepts', () => {
    fc.assert(
      fc.property(storedText(file), fc.boolean(), moment, (text, refuse, at) => {
        const { store, writes } = storeWith(SEASONS_KEY, text, refuse);
        const loaded = loadSeasons(store, BUILTIN_SEASONS, at);
        expect(writes).toEqual([]);
        expect(isSeasonsFile(loaded)).toBe(true);
      }),
      RUNS,
    );
  });
});

describe('sync answers', () => {
  const answer = fc.record(
    {
      gems: numberish,
      inv: fc.oneof(fc.array(fc.oneof(fc.string({ maxLength: 6 }), numberish), { maxLength: 3 }), numberish),
      seasons: fc.dictionary(fc.string({ maxLength: 10 }), fc.record({ pts: numberish, free: fc.array(numberish, { maxLength: 4 }), prem: fc.array(numberish, { maxLength: 4 }) }, { requiredKeys: [] }), { maxKeys: 3 }),
      daily: fc.record({ last: dayish, step: numberish, total: numberish }, { requiredKeys: [] }),
    },
    { requiredKeys: [] },
  );

  it('are read without throwing, into finite numbers and counts not below 0', () => {
    fc.assert(
      fc.property(fc.oneof(answer, fc.jsonValue()), (body) => {
        const read = readAnswer(body);
        if (read === null) return;
        expect(finiteNumbers(read)).toBe(true);
        for (const s of Object.values(read.seasons)) {
          expect(isCount(s.pts)).toBe(true);
          for (const i of [...s.free, ...s.prem]) expect(isCount(i)).toBe(true);
        }
        if (read.daily) expect(isCount(read.daily.step) && isCount(read.daily.total)).toBe(true);
      }),
      RUNS,
    );
  });
});

describe('the practice bests', () => {
  const shape = fc.record(
    {
      v: fc.oneof(fc.constant(1), numberish),
      best: fc.oneof(
        fc.dictionary(fc.oneof(fc.constantFrom('2026-12-17/bubble', '2026-11-01/orb', '2027-02-29/pop'), fc.tuple(dayish, fc.string({ maxLength: 6 })).map(([d, l]) => `${d}/${l}`)), numberish, { maxKeys: 5 }),
        numberish,
      ),
    },
    { requiredKeys: [] },
  );

  it('are read as whole scores not below 0 of real days, without writing; a better run is kept', () => {
    fc.assert(
      fc.property(storedText(shape), fc.boolean(), fc.nat({ max: 100_000 }), (text, refuse, score) => {
        const { store, data, writes } = storeWith(practiceKey('zaqpop'), text, refuse);
        const bests = loadPracticeBests(store, 'zaqpop');
        expect(writes).toEqual([]);
        for (const [key, n] of bests) {
          expect(key).toMatch(/^\d{4}-\d{2}-\d{2}\/[a-z]+$/);
          expect(isCount(n)).toBe(true);
        }
        const kept = recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', score, '2026-12-18');
        expect(kept.best).toBe(Math.max(score, bests.get('2026-12-17/bubble') ?? 0));
        // What was written reads back whole, with the best in it.
        if (writes.length > 0 && !refuse) expect(loadPracticeBests(store, 'zaqpop').get('2026-12-17/bubble')).toBe(kept.best);
        if (writes.length === 0) expect(data.get(practiceKey('zaqpop')) ?? null).toBe(text);
        if (refuse) expect(writes).toEqual([]);
      }),
      RUNS,
    );
  });
});

describe('past days answers', () => {
  const summary = fc.record(
    {
      day: dayish,
      played: numberish,
      best: fc.oneof(
        fc.constant(null),
        fc.record({ name: fc.oneof(fc.string({ maxLength: 40 }), numberish), score: numberish, won: fc.oneof(fc.boolean(), numberish), stars: numberish }, { requiredKeys: [] }),
        numberish,
      ),
    },
    { requiredKeys: [] },
  );
  const answer = fc.record({ look: fc.oneof(fc.constant('bubble'), fc.string({ maxLength: 6 })), days: fc.oneof(fc.array(fc.oneof(summary, fc.jsonValue()), { maxLength: 6 }), numberish) }, { requiredKeys: [] });

  it('are read without throwing, into days of their own and counts not below 0', () => {
    fc.assert(
      fc.property(fc.oneof(answer, fc.jsonValue()), (body) => {
        const read = readDaysAnswer(body, 'bubble');
        if (read === null) return;
        expect(new Set(read.map((d) => d.day)).size).toBe(read.length);
        for (const d of read) {
          expect(d.day).toMatch(/^\d{4}-\d{2}-\d{2}$/);
          expect(isCount(d.played)).toBe(true);
          if (d.best) {
            expect(isCount(d.best.score) && d.best.stars >= 0 && d.best.stars <= 3 && isCount(d.best.stars)).toBe(true);
            expect(d.best.name.length).toBeLessThanOrEqual(32);
          }
        }
      }),
      RUNS,
    );
  });
});

describe('the player key and the device id', () => {
  const bytes = (n: number) => new Uint8Array(n).map((_, i) => (i * 37 + 11) % 256);

  it('keep a valid stored id, replace only a readable invalid one, and write nothing after a refused read', () => {
    fc.assert(
      fc.property(
        fc.oneof(fc.string(), fc.constantFrom('zk_0123456789abcdefghjk', 'zp_abcdefghijklmnopqrstuvwx', 'abcdefghjk12'), fc.constant(null)),
        fc.boolean(),
        (text, refuse) => {
          for (const [key, read] of [
            [PLAYER_KEY, playerId],
            [DEVICE_KEY, deviceId],
          ] as const) {
            const { store, data, writes } = storeWith(key, text, refuse);
            const id = read(store, bytes);
            if (refuse) {
              expect(id).toBe('');
              expect(writes).toEqual([]);
            } else if (key === PLAYER_KEY) {
              expect(isPlayerId(id)).toBe(true);
              if (isPlayerId(text)) expect(writes).toEqual([]);
            } else {
              expect(id).toMatch(/^[a-z0-9]{12}$/);
              expect(data.get(key)).toBe(id);
            }
          }
        },
      ),
      RUNS,
    );
  });
});
